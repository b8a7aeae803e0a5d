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

#include "../core/TempDir.h"
#include "Unit1.h"
#include "ui/ErrorBox.h"
#include "ui/FileWorker.h"
#include "ui/FirstRunMessage.h"
#include "ui/HistoryView.h"
#include "ui/ScreenText.h"

class TestForm : public TForm1 {
public:
    using TForm1::TForm1;
    int aboutOpened = 0;
    bool realAbout = false;  // open the real About window too

protected:
    void OpenAbout() override
    {
        ++aboutOpened;
        if (realAbout) TForm1::OpenAbout();
    }
};

struct ShownBox {
    QString title;
    QString text;
};

inline const chat::Stamp kStamp{"12:00:00", "01.02.2003"};

class WindowFixture {
public:
    // Settings lines as the file holds them, "<share>" standing for the history folder; empty: the
    // share, "Anna" and 250; nullopt: no settings file (the first start).
    // With `recordBoxes` false the real boxes open (a test then closes them).
    explicit WindowFixture(std::optional<std::string> settingsFile = std::string(),
                           bool recordBoxes = true)
    {
        std::filesystem::create_directory(dir.Path() / "program");
        std::filesystem::create_directory(dir.Path() / "share");
        if (settingsFile) {
            std::string text = settingsFile->empty() ? WithPeriod("250") : *settingsFile;
            if (const auto at = text.find("<share>"); at != std::string::npos)
                text.replace(at, 7, Share());
            dir.Write("program/QLX_Settings.dat", text);
        }
        if (recordBoxes) RecordBoxes();
        form = std::make_unique<TestForm>(
            settings::Settings(dir.Slash() + "program/", dir.Slash() + "config/"),
            [] { return kStamp; });
    }
    ~WindowFixture()
    {
        form.reset();
        ui::ShowErrorBoxHook = nullptr;
        ui::ShowFirstRunMessageHook = nullptr;
    }
    WindowFixture(const WindowFixture&) = delete;
    WindowFixture& operator=(const WindowFixture&) = delete;

    void RecordBoxes()
    {
        ui::ShowErrorBoxHook = [this](const QString& title, const QString& text) {
            errorBoxes.push_back({title, text});
            if (whileErrorBoxOpen) whileErrorBoxOpen();
        };
        ui::ShowFirstRunMessageHook = [this](const QString& title, const QString& text) {
            firstRunMessages.push_back({title, text});
        };
    }

    static std::string WithPeriod(const std::string& period)
    {
        return "<share>\r\nAnna\r\n" + period + "\r\n";
    }

    std::string Share() const { return dir.Slash() + "share/"; }
    std::string HistoryFile() const { return dir.Read("share/QLX_file.txt"); }
    bool HistoryFileExists() const { return std::filesystem::exists(dir.File("share/QLX_file.txt")); }
    void WriteHistoryFile(const std::string& bytes) const { dir.Write("share/QLX_file.txt", bytes); }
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
    std::vector<ShownBox> errorBoxes;
    std::vector<ShownBox> firstRunMessages;
    std::function<void()> whileErrorBoxOpen;  // runs while a recorded error box "is open"
    std::unique_ptr<TestForm> form;
};
