#include "BenchWindow.h"

#include <QApplication>
#include <filesystem>

#include "Unit1.h"
#include "chat/LineKinds.h"
#include "ui/desktop/Desktop.h"
#include "ui/ErrorBox.h"
#include "ui/filework/FileWorker.h"
#include "ui/ScreenText.h"

namespace bench {
namespace {

std::string lastFailure;

// A failure is kept for the benchmark to report, not shown; the first-run message is not shown.
class QuietDesktop : public ui::Desktop {
public:
    void ShowErrorBox(QWidget*, std::string_view utf8Message) override
    {
        lastFailure = ui::ToCp1251(ui::ErrorBoxText(utf8Message));
    }
    void ShowFirstRunMessage() override {}
};

}  // namespace

void StartOffscreenApplication(int& argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: at exit Qt's own globals (the keyboard device a key event creates) may go
    // before a static application would, and take the process down with them.
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

BenchWindow::BenchWindow()
{
    std::filesystem::create_directory(folder_.File("program"));
    std::filesystem::create_directory(folder_.File("share"));
    // Path, Name, and a period of 0: the timer stays idle and the benchmark ticks instead.
    folder_.Write("program/QLX_Settings.dat", folder_.Slash() + "share/\r\nBench\r\n0\r\n");
    form_ = std::make_unique<TForm1>(
        settings::Settings(folder_.Slash() + "program/", folder_.Slash() + "config/"),
        [] {
            return chat::Stamp{"9:41:07", "12.03.2026"};
        },
        std::make_unique<QuietDesktop>());
    form_->show();
    QApplication::processEvents();
    lastFailure.clear();
}

BenchWindow::~BenchWindow() = default;

void BenchWindow::Tick()
{
    // The read runs on the window's file worker; the tick is over when its result is shown.
    const ui::FileWorker& work = form_->FileWork();
    form_->Timer1Timer();
    while (work.Ended() < work.Queued()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
}

void BenchWindow::StartSession()
{
    const ui::FileWorker& work = form_->FileWork();
    form_->SpeedButton3Click();
    while (work.Ended() < work.Queued()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
}

const std::string& BenchWindow::Failure() const { return lastFailure; }

}  // namespace bench
