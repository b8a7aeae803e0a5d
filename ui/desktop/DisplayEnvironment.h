#pragma once
// What the program takes from its environment about the display, settled before the application
// object exists, since Qt reads it then.
//
// The windows are laid out in screen pixels at fixed places. Qt's own scaling would undo that: a
// desktop that exports QT_SCALE_FACTOR or QT_SCREEN_SCALE_FACTORS would get a main window twice
// its size, its bottom rows off the screen. So Qt scales nothing, and the factors those variables
// asked for go only where the program's own density rule wants them: the About window's layout.
//
// A Wayland window cannot be placed at a stated place, so on a Wayland desktop that also runs an
// X server for older programs (XWayland) the program asks Qt for its X11 platform, unless a
// platform was asked for already.
#include <QByteArray>
#include <QString>

class QScreen;

namespace ui {

struct DisplayVariables {
    QByteArray platform;        // QT_QPA_PLATFORM
    bool platformArgument;      // "-platform" given on the command line
    QByteArray display;         // DISPLAY
    QByteArray waylandDisplay;  // WAYLAND_DISPLAY
    QByteArray sessionType;     // XDG_SESSION_TYPE
};

// The platform list to ask Qt for, or an empty one to leave Qt's own choice: X11 first (Wayland
// after it, should the X server refuse the program) on a Wayland desktop that has an X server,
// when nothing was asked for.
QByteArray PreferredPlatform(const DisplayVariables& variables);

// The scale Qt's variables ask for on one screen: QT_SCALE_FACTOR times the screen's entry of
// QT_SCREEN_SCALE_FACTORS, which is a list separated by ";" of factors either by screen name
// ("HDMI-1=1.5") or by position (the n-th plain factor for the n-th screen). 1 where they ask for
// nothing or for nothing readable.
qreal ScaleAskedFor(const QString& scaleFactor, const QString& screenFactors,
                    const QString& screenName, int screenIndex);

// Run first in main, before the application object exists: takes the scale variables out of the
// environment (remembering them), turns Qt's scaling off and picks the platform.
void PrepareDisplayEnvironment(int argc, char** argv);

// The scale the desktop's variables asked for on `screen`, as PrepareDisplayEnvironment found
// them; 1 when it has not run.
qreal DesktopScale(const QScreen* screen);

}  // namespace ui
