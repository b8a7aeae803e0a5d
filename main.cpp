// The program's main body: creates the two windows and runs the event loop until the main window
// is closed.
//
// When the user's log-on ends, the session manager asks the program to quit while the main window
// is still open; the window then closes without end of session (no marker, no saved settings),
// and the program never cancels the log-off. A log-off that simply ends the X connection or sends
// SIGTERM ends the program at once, likewise without end of session.
#include <QApplication>
#include <QIcon>
#include <memory>

#include "Unit1.h"
#include "Unit2.h"
#include "ui/desktop/Desktop.h"
#include "ui/desktop/DisplayEnvironment.h"

int main(int argc, char** argv)
{
    // The windows are laid out in screen pixels and keep their sizes whatever the density, at
    // places that only X11 lets a program choose.
    ui::PrepareDisplayEnvironment(argc, argv);
    QApplication app(argc, argv);
    // No application display name: Qt would add it to every window's caption, and the taskbar
    // shows the main window's caption, which is the program's title alone.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/korvel.png")));

    // Start-up runs while the window is created: the first-run message and any start-up error
    // box appear before the window does.
    Form1 = new TForm1(std::make_unique<ui::Desktop>([](QWidget& owner) {
        if (Form2 != nullptr) Form2->ShowModal(&owner);
    }));
    Form1->show();
    Form2 = new TForm2;
    const int code = QApplication::exec();
    delete Form2;
    delete Form1;
    return code;
}
