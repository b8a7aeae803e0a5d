#pragma once
// A main window on a fresh temporary folder: its settings file lies in "program/", the history
// folder is "share/", and the clock is fixed. The boxes it would open are recorded instead, and
// opening the About window is counted.
#include <QApplication>
#include <QtTest>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "Unit1.h"
#include "Unit2.h"
#include "ui/ErrorBox.h"
#include "ui/filework/FileWorker.h"
#include "ui/desktop/Desktop.h"
#include "ui/desktop/NotificationText.h"
#include "ui/FirstRunMessage.h"
#include "ui/ProgramTitle.h"
#include "ui/history/HistoryView.h"
#include "ui/ScreenText.h"

struct ShownBox {
    QString title;
    QString text;
};

// A desktop that records what the window asks of it: the boxes the user would have read (while
// `recordBoxes` holds; the real ones open otherwise), the About windows asked for (the real one
// opens too with `realAbout`), the calls for attention (handed to `onAttention` when set) and the
// notifications of arrived lines (never shown: the tests run without a session bus of theirs).
class RecordingDesktop : public ui::Desktop {
public:
    RecordingDesktop()
        : Desktop([](QWidget& owner) {
              if (Form2 != nullptr) Form2->ShowModal(&owner);
          })
    {
    }

    void ShowErrorBox(QWidget* owner, std::string_view utf8Message) override
    {
        if (!recordBoxes) return Desktop::ShowErrorBox(owner, utf8Message);
        errorBoxes.push_back({ui::ProgramTitle(), ui::ErrorBoxText(utf8Message)});
        if (whileErrorBoxOpen) whileErrorBoxOpen();
    }
    void ShowFirstRunMessage() override
    {
        if (!recordBoxes) return Desktop::ShowFirstRunMessage();
        firstRunMessages.push_back({ui::ProgramTitle(), ui::FirstRunMessageText()});
    }
    void OpenAbout(QWidget& owner) override
    {
        ++aboutOpened;
        if (realAbout) Desktop::OpenAbout(owner);
    }
    void AskAttention(QWidget& window) override
    {
        if (onAttention)
            onAttention(window);
        else
            Desktop::AskAttention(window);
    }

    void NotifyArrival(QWidget& /*window*/, const ui::ArrivedLines& lines) override
    {
        notifications.push_back(lines);
    }

    bool recordBoxes = true;
    std::vector<ui::ArrivedLines> notifications;
    std::vector<ShownBox> errorBoxes;
    std::vector<ShownBox> firstRunMessages;
    std::function<void()> whileErrorBoxOpen;  // runs while a recorded error box "is open"
    int aboutOpened = 0;
    bool realAbout = false;
    std::function<void(QWidget& window)> onAttention;
};

inline const chat::Stamp kStamp{"12:00:00", "01.02.2003"};

class WindowFixture {
public:
    // Settings lines as the file holds them, "<share>" standing for the history folder; empty: the
    // share, "Anna" and 250; nullopt: no settings file (the first start).
    // With `recordBoxes` false the real boxes open (a test then closes them).
    // `programDir` and `configDir`, when given, are the settings file's folders in place of
    // "program/" and "config/"; the fixture then writes no settings file (the test has).
    explicit WindowFixture(std::optional<std::string> settingsFile = std::string(),
                           bool recordBoxes = true, const std::string& programDir = {},
                           const std::string& configDir = {})
    {
        std::filesystem::create_directory(dir.Path() / "program");
        std::filesystem::create_directory(dir.Path() / "share");
        if (settingsFile && programDir.empty()) {
            std::string text = settingsFile->empty() ? WithPeriod("250") : *settingsFile;
            if (const auto at = text.find("<share>"); at != std::string::npos)
                text.replace(at, 7, Share());
            dir.Write("program/QLX_Settings.dat", text);
        }
        desktop->recordBoxes = recordBoxes;
        form = std::make_unique<TForm1>(
            settings::Settings(programDir.empty() ? dir.Slash() + "program/" : programDir,
                               configDir.empty() ? dir.Slash() + "config/" : configDir),
            [] { return kStamp; }, std::move(desktopToGive_));
    }
    WindowFixture(const WindowFixture&) = delete;
    WindowFixture& operator=(const WindowFixture&) = delete;

    static std::string WithPeriod(const std::string& period)
    {
        return "<share>\r\nAnna\r\n" + period + "\r\n";
    }

    std::string Share() const { return dir.Slash() + "share/"; }
    std::string HistoryFile() const { return dir.Read("share/QLX_file.txt"); }
    bool HistoryFileExists() const
    {
        return std::filesystem::exists(dir.File("share/QLX_file.txt"));
    }
    void WriteHistoryFile(const std::string& bytes) const
    {
        dir.Write("share/QLX_file.txt", bytes);
    }
    std::string SettingsFile() const { return dir.Read("program/QLX_Settings.dat"); }

    // The history area's text as Windows-1251 bytes with CR LF line breaks, as the file holds it:
    // the characters it shows, as the accessibility interface reads them out.
    std::string HistoryShown() const
    {
        const ui::HistoryView& history = *form->History;
        return ui::ToCp1251(history.Characters(0, history.CharacterCount())
                                .replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    }

    // Types text as key presses, one character a press, whatever its script.
    static void Type(QWidget* field, const QString& text)
    {
        for (QChar character : text)
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(character),
                                Qt::NoModifier);
    }

    // Waits until the file operations asked for so far have ended and been shown: their file
    // work runs on the window's file worker, away from the test's thread.
    [[nodiscard]] bool Settled() const
    {
        const ui::FileWorker& work = form->FileWork();
        const std::uint64_t asked = work.Queued();
        return QTest::qWaitFor([&] { return work.Ended() >= asked; }, 30000);
    }

    bool Show()
    {
        form->show();
        form->activateWindow();
        return QTest::qWaitForWindowExposed(form.get());
    }

    TempDir dir;

private:
    std::unique_ptr<RecordingDesktop> desktopToGive_ = std::make_unique<RecordingDesktop>();

public:
    RecordingDesktop* const desktop = desktopToGive_.get();  // the form's
    std::unique_ptr<TForm1> form;
    // What the desktop recorded, by the names the tests read.
    std::vector<ShownBox>& errorBoxes = desktop->errorBoxes;
    std::vector<ShownBox>& firstRunMessages = desktop->firstRunMessages;
    std::function<void()>& whileErrorBoxOpen = desktop->whileErrorBoxOpen;
};
