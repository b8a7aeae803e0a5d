// korvel-cli chat: a participant in the terminal, with a session as the window has one: the
// session-start marker, others' lines as they land, each typed line a message, and the
// session-end marker when input ends or a signal asks the program to end (SIGINT, SIGTERM, SIGHUP:
// a terminal closed, a log-off).
//
// Two processes: this one takes the typing and the signals and decides what is done when; the
// file work (cli/FileProcess.h) reads and writes the history through the core and prints what
// it brought. So a signal is taken while the share is slow, and the end is given up after
// kWriteBound, as the window gives up its close, even on a share that hangs.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>

#include "chat/HistoryFile.h"
#include "chat/LineKinds.h"
#include "chat/TypedFolder.h"
#include "cli/Commands.h"
#include "cli/FileProcess.h"
#include "cli/HistoryPrinter.h"
#include "cli/LineReader.h"
#include "platform/FileFailures.h"

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

// What the file work is asked: the first read, a tick, or a line of this participant's own.
constexpr char kRead = 'R';
constexpr char kTick = 'T';
constexpr char kWrite = 'W';

// The file work's side: the history as the window's ticks and sends keep it, printed as it
// grows, but for this participant's own lines (the terminal shows them already). Answers each
// request with an empty text or the failure's message.
class HistorySide {
public:
    HistorySide(const chat::MainFields& fields, const TerminalText& terminal)
        : fields_(fields), printer_(terminal, false, 10, [this](std::string_view bytes) {
              // The terminal may be gone (SIGHUP): the session still ends in order.
              if (outputClosed_) return;
              try {
                  WriteOut(bytes);
              } catch (const OutputClosed&) {
                  outputClosed_ = true;
              }
          })
    {
    }

    std::string Handle(const std::string& request, const std::function<void()>& stillWorking)
    {
        const chat::HistoryMark before = file_.Mark();
        const std::string line = request.substr(1);
        try {
            if (request[0] == kWrite)
                AppendLine(file_, fields_, line, stillWorking);
            else
                Read(request[0] == kTick);
        } catch (const platform::Failure& failure) {
            return failure.what();
        }
        const std::string& text = file_.Text();
        if (request[0] == kRead) {
            printer_.Start(text);
            return {};
        }
        // A line written is the history's last.
        std::optional<std::size_t> ownFrom;
        if (request[0] == kWrite)
            ownFrom = text.size() - line.size() - (text.ends_with("\r\n") ? 2 : 0);
        printer_.Show(text, chat::ChangeBetween(before, file_.Mark(), file_.Caret()), ownFrom);
        return {};
    }

private:
    // What a read found is taken in, also when it failed (a read that opened the file counts).
    void Read(bool tick)
    {
        chat::HistoryReading result;
        try {
            if (tick)
                file_.FetchTick(fields_, result);
            else
                file_.FetchHistory(fields_, result);
        } catch (const platform::Failure&) {
            file_.TakeIn(result);
            throw;
        }
        file_.TakeIn(result);
    }

    chat::MainFields fields_;
    chat::HistoryFile file_;
    HistoryPrinter printer_;
    bool outputClosed_ = false;
};

FileProcess::Handler HistoryWork(const Participant& participant)
{
    auto side = std::make_shared<HistorySide>(participant.fields, participant.terminal);
    return [side](const std::string& request, const std::function<void()>& stillWorking) {
        return side->Handle(request, stillWorking);
    };
}

// The signals that end a session, taken through a descriptor instead of a handler.
class EndSignals {
public:
    EndSignals()
    {
        sigemptyset(&set_);
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set_, signal);
        sigprocmask(SIG_BLOCK, &set_, nullptr);
        fd_ = signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK);
        if (fd_ < 0) throw platform::OsError(errno);
    }
    ~EndSignals() { close(fd_); }
    int Fd() const { return fd_; }

private:
    sigset_t set_;
    int fd_;
};

// A line of this participant's own.
struct Own {
    std::string line;     // as composed
    std::string typed;    // as typed, for a report of what was not sent
    bool marker = false;  // a session marker, not a message
};

class Session {
public:
    explicit Session(Participant& participant)
        : participant_(participant), work_(HistoryWork(participant))
    {
    }

    int Run()
    {
        // The start fails as the window's start of a session does (no history file yet), and
        // so does the start marker's write.
        Ask(std::string(1, kRead));
        Finish(WaitAlone());
        // Asked to end before the session began: there is none to end.
        if (signalled_) return 0;
        Write(Own{chat::SessionStartMarker(participant_.fields.Name, StampNow()), {}, true});
        Finish(WaitAlone());
        nextTick_ = Clock::now() + std::chrono::milliseconds(participant_.period);
        for (;;) {
            if (!work_.Busy()) {
                if (!queued_.empty()) {
                    Write(std::move(queued_.front()));
                    queued_.pop_front();
                } else if (ending_) {
                    break;
                } else if (Clock::now() >= nextTick_) {
                    nextTick_ = Clock::now() + std::chrono::milliseconds(participant_.period);
                    Ask(std::string(1, kTick));
                }
            } else if (signalled_) {
                break;  // what runs is waited for below, within the bound
            }
            if (Poll())
                if (const std::optional<std::string> reply = work_.Reply()) Report(*reply);
        }
        if (work_.Busy()) Report(WaitAlone());
        if (!deadline_) deadline_ = Clock::now() + kWriteBound;
        Write(Own{chat::SessionEndMarker(participant_.fields.Name, StampNow()), {}, true});
        Finish(WaitAlone());
        return 0;
    }

private:
    void Ask(const std::string& request)
    {
        asked_ = std::nullopt;
        work_.Post(request);
    }

    void Write(Own own)
    {
        work_.Post(kWrite + own.line);
        asked_ = std::move(own);
    }

    // Waits for the work of the start or the end, taking input and signals meanwhile, and
    // returns its reply. Once a signal has come, or the end marker is written, the work is given
    // up at the deadline, as the window gives up its close.
    std::string WaitAlone()
    {
        for (;;) {
            if (Poll(deadline_)) {
                if (std::optional<std::string> reply = work_.Reply()) return *reply;
            } else if (deadline_ && Clock::now() >= *deadline_) {
                work_.Abandon();
                throw platform::CannotCreateFile(chat::LocalHistoryFileName(participant_.fields),
                                                 ETIMEDOUT);
            }
        }
    }

    // A failure of the start or the end ends the program with it.
    void Finish(const std::string& failure)
    {
        if (!failure.empty()) throw platform::Failure(failure);
    }

    // A failure while the session runs: a send's always, with its text; a tick's once, until
    // something succeeds.
    void Report(const std::string& failure)
    {
        if (failure.empty()) {
            lastFailure_.reset();
            return;
        }
        if (asked_ && !asked_->marker) {
            Note(participant_.terminal, failure);
            Note(participant_.terminal, "not sent: " + asked_->typed, true);
            return;
        }
        if (lastFailure_ != failure) Note(participant_.terminal, failure);
        lastFailure_ = failure;
    }

    // One wait for the work's reply, a signal, input or the next tick; true when the reply is
    // there.
    bool Poll(std::optional<Clock::time_point> until = std::nullopt)
    {
        const bool reading = inputOpen_ && !ending_;
        pollfd fds[3] = {
            {work_.Fd(), POLLIN, 0}, {signals_.Fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        std::optional<Clock::duration> wait;
        if (until) wait = *until - Clock::now();
        if (!work_.Busy() && !ending_) wait = nextTick_ - Clock::now();
        int timeout = -1;
        if (wait)
            timeout = static_cast<int>(std::max<std::int64_t>(
                0, std::chrono::ceil<std::chrono::milliseconds>(*wait).count()));
        if (poll(fds, reading ? 3 : 2, timeout) < 0) return false;
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info;
            [[maybe_unused]] const auto got = read(signals_.Fd(), &info, sizeof info);
            EndBySignal();
        }
        if (reading && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) TakeInput();
        return work_.Busy() && (fds[0].revents & (POLLIN | POLLHUP | POLLERR));
    }

    void TakeInput()
    {
        if (!input_.ReadFrom(STDIN_FILENO)) {
            inputOpen_ = false;
            ending_ = true;
        }
        std::string typed;
        while (input_.Next(typed)) {
            if (typed.empty()) continue;
            const TerminalText::Typed text = participant_.terminal.ToCp1251(typed);
            NoteLacking(participant_.terminal, text.lacking);
            queued_.push_back(Own{chat::MessageLine(participant_.fields.Name, text.cp1251), typed});
        }
    }

    // What was typed and not yet sent stays unsent: the user asked to end.
    void EndBySignal()
    {
        ending_ = true;
        if (!signalled_) deadline_ = Clock::now() + kWriteBound;
        signalled_ = true;
        for (const Own& own : queued_) Note(participant_.terminal, "not sent: " + own.typed, true);
        queued_.clear();
    }

    Participant& participant_;
    // Blocked before the file work's process starts: a signal reaches the descriptor only.
    EndSignals signals_;
    FileProcess work_;
    LineReader input_;
    std::deque<Own> queued_;
    std::optional<Own> asked_;  // the line the work writes
    Clock::time_point nextTick_ = Clock::now();
    std::optional<std::string> lastFailure_;
    bool inputOpen_ = true;
    bool ending_ = false;  // input ended or a signal came
    bool signalled_ = false;
    std::optional<Clock::time_point> deadline_;  // when the last write is given up
};

}  // namespace

int ChatInTerminal(const Options&, Participant& participant)
{
    Session session(participant);
    return session.Run();
}

}  // namespace cli
