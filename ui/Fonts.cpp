#include "ui/Fonts.h"

#include <QHash>
#include <QStringList>

namespace ui {
namespace {

// Installed families closest in width and look, best first. The Windows family itself stays
// first, so a machine that has it (a font package from Windows) uses the real one.
const QHash<QString, QStringList>& Substitutes()
{
    static const QHash<QString, QStringList> substitutes = {
        // The labels were sized to their Tahoma texts: Liberation Sans sets them within a pixel
        // or two of those widths, where DejaVu Sans would run past them.
        {QStringLiteral("Tahoma"),
         {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans Condensed"),
          QStringLiteral("DejaVu Sans")}},
        {QStringLiteral("Lucida Sans Unicode"),
         {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")}},
        {QStringLiteral("MS Sans Serif"),
         {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")}},
    };
    return substitutes;
}

}  // namespace

QFont WindowsFont(const QString& family, int pixelHeight)
{
    QFont font;
    font.setFamilies(QStringList{family} + Substitutes().value(family));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    return font;
}

}  // namespace ui
