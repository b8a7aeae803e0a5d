#pragma once
// What the main window's user does, turned into the chat's file operations. The window tells the
// controller what the user did; the controller makes the operation from the typed fields as they
// stood then, queues it on the file worker (ui/filework/FileWorker.h), has the window show each
// step's change, and reports the failures, one box per failure. It owns the chat and its fields,
// the queue of sends and what a failed send puts back, and the close's states
// (CloseProtocol.h): a close runs end of session and ends within 3 s of the click whatever hangs.
//
// Which operation may run when: none once the window closes; a tick is skipped while another
// operation runs or waits; a click on "принять" or "очистить файл" waits for the running
// operation, as it always did, until the window shows that it waits or another operation already
// waits: then it starts nothing. Sends wait behind whatever runs, in order, and none is dropped.
//
// What it does not do: touch a widget, read a key or a click, or lay anything out (the window
// does, through Window); the file work (the chat's steps, chat/Operation.h, on the worker); choose
// where the close goes next (CloseProtocol.h's table).
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "chat/Chat.h"
#include "chat/HistoryChange.h"
#include "chat/MainFields.h"
#include "chat/Operation.h"
#include "settings/Settings.h"
#include "ui/controller/CloseProtocol.h"

namespace ui {

class FileWorker;

class ChatController : public QObject {
public:
    // What the controller asks of the window, always on the window's thread.
    class Window {
    public:
        // The typed fields as they stand now.
        virtual chat::MainFields Typed() const = 0;
        // The message in the input line; the line is emptied for the next one.
        virtual QString TakeMessage() = 0;
        // Puts `text` back into the input line, in front of what was typed since.
        virtual void PutBack(const QString& text) = 0;
        // Every field and the whole history text as they stand.
        virtual void ShowAll(const chat::MainFields& fields, const std::string& history) = 0;
        // What an operation changed. A tick's read may also ask the user for attention.
        virtual void ShowChanges(const chat::MainFields& fields, const std::string& history,
                                 const chat::HistoryChange& change, bool byTick) = 0;
        // An operation has waited long enough to show it, or no longer waits.
        virtual void ShowWaiting(bool waiting) = 0;
        // Returns when the user has closed the box.
        virtual void ShowErrorBox(const std::string& message) = 0;
        virtual void ShowFirstRunMessage() = 0;
        // Closes the window for good.
        virtual void CloseNow() = 0;

    protected:
        ~Window() = default;
    };

    // What the window does with a request to close it.
    enum class CloseAnswer {
        Close,       // let it close
        EndSession,  // refuse it, and run end of session (the clocks have started)
        Wait,        // refuse it: the close is under way
    };

    ChatController(settings::Settings settings, chat::Chat::StampSource stamps, Window& window);
    ~ChatController() override;
    ChatController(const ChatController&) = delete;
    ChatController& operator=(const ChatController&) = delete;

    // What the user did, or the system.
    void StartUp();  // the window is being created: the settings are loaded
    void Send();     // Enter in the input line, or "послать"
    void StartSession();
    void Clear();
    void Tick();  // the timer's
    CloseAnswer CloseAsked();
    void EndSession();  // end of session, at a close
    void SystemQuit();  // the session manager ends the user's log-on

    const chat::MainFields& Fields() const;
    const std::string& History() const;
    // Where the file operations run (the tests wait for them there).
    const FileWorker& FileWork() const { return *worker_; }

private:
    // Where an operation comes from. A refresh tick reports no failure while an error box is
    // open, nor one it reported last time, and asks for attention when its read brought new
    // lines. The close's end of session closes the window when it has ended.
    enum class Origin { User, Tick, Close };
    struct State;

    void Run(chat::Operation (chat::Chat::*steps)(), chat::OperationKind kind, Origin origin);
    void Queue(chat::Operation (chat::Chat::*steps)(), chat::OperationKind kind, Origin origin,
               const chat::MainFields& typed, const QString& message = {});
    void PutBack(const QString& failedText);
    void Report(const std::optional<std::string>& failure, Origin origin);
    void ShowBox(const std::string& message);

    void OnClose(CloseProtocol::Event event);
    bool GiveUpEndOfSession();
    std::string StillUnderWay() const;
    void FinishClose();

    Window& window_;
    std::shared_ptr<State> state_;
    // The settings file's places, for reading and saving it aside (ui/filework/SettingsAside.h).
    settings::Settings settingsAside_;
    std::unique_ptr<FileWorker> worker_;
    int boxesOpen_ = 0;  // error boxes open now, one inside the other's event loop
    // The failure the last reported tick met, until a tick succeeds: a tick that meets it again
    // opens no box.
    std::optional<std::string> lastTickFailure_;

    CloseProtocol close_;
    std::optional<std::string> closeFailure_;  // what the close reports when it finishes
    std::future<std::optional<std::string>> savedAside_;
    QElapsedTimer closeClock_;  // since the click that started the close
    QTimer closeTimeUp_;
    QTimer closeLastMoment_;
    QTimer savedAsideCheck_;
};

}  // namespace ui
