#pragma once
// A main window in a session on the fault file system (tests/faultfs), whose history file the
// tests stall, fail and release on command, and what the stall tests share.
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <unistd.h>

#include "faultfs/FaultFs.h"
#include "MainWindowFixture.h"
#include "ui/filework/FileWorker.h"

enum class Op { Refresh, Send, StartSession, Clear, EndOfSession };
Q_DECLARE_METATYPE(Op)

// How the stall ends: the test releases it after a while, or it ends in a failure of the open,
// or it never ends.
enum class Stall { For1s, For10s, ThenFails, ForGood };
Q_DECLARE_METATYPE(Stall)

inline const std::string kHistory = "QLX_file.txt";
inline const std::string kStart =
    "{ \xD1\xE5\xE0\xED\xF1 \xED\xE0\xF7\xE0\xF2 Anna-12:00:00-01.02.2003 }";
inline const std::string kClear = "{ \xCE\xF7\xE8\xF9\xE5\xED\xEE 12:00:00-01.02.2003-Anna }";
inline const std::string kFirst = "{ first }\r\n";

// The generous deadline of every wait for a state: the machine is shared.
inline constexpr int kDeadlineMs = 60000;

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Where the window's settings file lies: in a local program folder (the fixture's), in the
// program's folder on the share (a copy on a network drive that everyone starts), or in the user's
// configuration folder on the share (a home folder on the network; the program's folder cannot be
// written there, as it does not exist).
enum class SettingsOn { LocalProgramFolder, ShareProgramFolder, ShareConfigFolder };
Q_DECLARE_METATYPE(SettingsOn)

// A window in a session on the fault file system, refreshing every 50 ms. Its timer is stopped
// while a test stalls the file, so that the stall catches the operation the test means.
// `beforeWindow` runs once the settings file is in place, before the window starts up.
struct StalledShare {
    explicit StalledShare(SettingsOn on = SettingsOn::LocalProgramFolder,
                          const std::function<void(faultfs::FaultFs&)>& beforeWindow = {})
        : settingsOn(on), prepared(Prepare(fs, on, beforeWindow)),
          window(fs.MountSlash() + "\r\nAnna\r\n50\r\n", true, ProgramDir(fs, on),
                 ConfigDir(fs, on))
    {
        release.setSingleShot(true);
        QObject::connect(&release, &QTimer::timeout, [this] { fs.Release(kHistory); });
    }

    bool Start()
    {
        WriteFile(kFirst);
        if (!window.Show()) return false;
        window.form->SpeedButton3->click();
        if (!window.Settled()) return false;
        if (!window.errorBoxes.empty()) return false;
        window.form->Timer1->stop();
        return window.Settled();
    }

    static inline const std::string kSettings = "QLX_Settings.dat";

    // The settings file's name within the mount, for the commands; empty when it is local.
    static std::string SettingsName(SettingsOn on)
    {
        switch (on) {
        case SettingsOn::ShareProgramFolder: return "program/" + kSettings;
        case SettingsOn::ShareConfigFolder: return "config/" + kSettings;
        default: return {};
        }
    }
    static std::string ProgramDir(const faultfs::FaultFs& fs, SettingsOn on)
    {
        if (on == SettingsOn::ShareProgramFolder) return fs.MountSlash() + "program/";
        if (on == SettingsOn::ShareConfigFolder) return fs.MountSlash() + "no program folder/";
        return {};
    }
    static std::string ConfigDir(const faultfs::FaultFs& fs, SettingsOn on)
    {
        return on == SettingsOn::ShareConfigFolder ? fs.MountSlash() + "config/" : std::string();
    }
    static bool Prepare(faultfs::FaultFs& fs, SettingsOn on,
                        const std::function<void(faultfs::FaultFs&)>& beforeWindow)
    {
        if (const std::string name = SettingsName(on); !name.empty()) {
            std::filesystem::create_directories(
                std::filesystem::path(fs.InReal(name)).parent_path());
            std::ofstream(fs.InReal(name), std::ios::binary)
                << fs.MountSlash() + "\r\nAnna\r\n50\r\n";
        }
        if (beforeWindow) beforeWindow(fs);
        return true;
    }
    // The settings file as it lies on the disk, wherever it is.
    std::string SettingsFile() const
    {
        if (settingsOn == SettingsOn::LocalProgramFolder) return window.SettingsFile();
        std::ifstream in(fs.InReal(SettingsName(settingsOn)), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // No call of the window's thread (this one) has reached the share.
    bool WindowThreadTouchedNothing() const { return fs.CallsFrom(gettid()) == 0; }

    std::string File() const
    {
        std::ifstream in(fs.InReal(kHistory), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // What another computer writes; behind the mount, so no stall holds it.
    void WriteFile(const std::string& bytes) const
    {
        std::ofstream(fs.InReal(kHistory), std::ios::binary) << bytes;
    }

    void Trigger(Op op)
    {
        TForm1& form = *window.form;
        switch (op) {
        case Op::Refresh:
            WriteFile(File() + "Boris:  hi\r\n");
            form.Timer1->start();
            break;
        case Op::Send:
            form.Edit->setText(QStringLiteral("hello"));
            form.SpeedButton2->click();
            break;
        case Op::StartSession: form.SpeedButton3->click(); break;
        case Op::Clear: form.SpeedButton4->click(); break;
        case Op::EndOfSession: form.SpeedButton1->click(); break;
        }
    }

    bool Stalled() const
    {
        return QTest::qWaitFor([&] { return fs.Waiting(kHistory) >= 1; }, kDeadlineMs);
    }
    // The worker thread has nothing left to do, also for an operation whose result is dropped.
    bool WorkerIdle() const
    {
        return QTest::qWaitFor([&] { return !window.form->FileWork().Working(); }, kDeadlineMs);
    }

    QString Failure(const std::string& what) const
    {
        return QString::fromStdString("Cannot " + what + " file \"" + fs.InMount(kHistory) +
                                      "\". ");
    }

    // Lets the stall go after `wait`: a share that hangs for a while.
    void ReleaseAfter(std::chrono::milliseconds wait) { release.start(wait); }

    faultfs::FaultFs fs;
    SettingsOn settingsOn;
    bool prepared;
    WindowFixture window;
    QTimer release;
};
