/*
 * Settles Qt's display variables before the application object reads them, and keeps the scale
 * factors they held in two file-wide strings. PrepareDisplayEnvironment fills those strings;
 * DesktopScale later reads them for one screen through ScaleAskedFor.
 */
#include "ui/desktop/DisplayEnvironment.h"

#include <QGuiApplication>
#include <QList>
#include <QScreen>
#include <cstring>

namespace ui {
namespace {

QString askedScaleFactor;
QString askedScreenFactors;

// A factor as Qt reads it: a positive number, else nothing.
qreal Factor(QStringView text)
{
    bool ok = false;
    const qreal factor = text.trimmed().toDouble(&ok);
    // Unreadable, zero and negative text all give 1, which leaves a product unchanged.
    return ok && factor > 0 ? factor : 1;
}

QString TakeVariable(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    qunsetenv(name);
    return value;
}

}  // namespace

QByteArray PreferredPlatform(const DisplayVariables& variables)
{
    if (!variables.platform.isEmpty() || variables.platformArgument) return {};
    if (variables.display.isEmpty()) return {};
    // Either sign of Wayland is enough; DISPLAY was found set above, so there is an X server to
    // ask for.
    const bool wayland = !variables.waylandDisplay.isEmpty() || variables.sessionType == "wayland";
    return wayland ? QByteArray("xcb;wayland") : QByteArray();
}

qreal ScaleAskedFor(const QString& scaleFactor, const QString& screenFactors,
                    const QString& screenName, int screenIndex)
{
    qreal scale = scaleFactor.isEmpty() ? 1 : Factor(scaleFactor);
    if (screenFactors.isEmpty()) return scale;
    const QList<QStringView> entries = QStringView(screenFactors).split(u';');
    for (int i = 0; i < entries.size(); ++i) {
        const QStringView entry = entries[i];
        const qsizetype equals = entry.lastIndexOf(u'=');
        // The first entry that fits decides. With "2" and "HDMI-1=1.5;1.25", the screen HDMI-1
        // gets 2 * 1.5 = 3, and another screen at index 1 gets 2 * 1.25 = 2.5: named entries count
        // as positions too.
        if (equals > 0 ? entry.left(equals) == screenName : i == screenIndex) {
            scale *= Factor(equals > 0 ? entry.mid(equals + 1) : entry);
            break;
        }
    }
    return scale;
}

void PrepareDisplayEnvironment(int argc, char** argv)
{
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // Reading also unsets, so a second run would replace the remembered factors with empty
    // strings.
    askedScaleFactor = TakeVariable("QT_SCALE_FACTOR");
    askedScreenFactors = TakeVariable("QT_SCREEN_SCALE_FACTORS");

    DisplayVariables variables{qgetenv("QT_QPA_PLATFORM"), false, qgetenv("DISPLAY"),
                               qgetenv("WAYLAND_DISPLAY"), qgetenv("XDG_SESSION_TYPE")};
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            variables.platformArgument = true;
    // Written only when there is a preference, so a platform the user set stays in force.
    if (const QByteArray platform = PreferredPlatform(variables); !platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
}

qreal DesktopScale(const QScreen* screen)
{
    if (screen == nullptr) return 1;
    return ScaleAskedFor(askedScaleFactor, askedScreenFactors, screen->name(),
                         int(QGuiApplication::screens().indexOf(const_cast<QScreen*>(screen))));
}

}  // namespace ui
