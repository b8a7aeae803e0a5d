// korvel-cli chat: a participant in the terminal, with a session as the window has one: the
// session-start marker, others' lines as they land, each typed line a message, and the
// session-end marker when input ends or a signal asks the program to end (SIGINT, SIGTERM, SIGHUP:
// a terminal closed, a log-off). The file work runs on a thread of its own, so that a signal is
// taken while the share is slow, and the end is given up after kWriteBound, as the window gives
// up its close.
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
#include "cli/HistoryPrinter.h"
#include "cli/Worker.h"
#include "platform/FileFailures.h"

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;
using StepResult = chat::HistoryFile::StepResult;

// The signals that end a session, taken through a descriptor instead of a handler.
class EndSignals {
public:
    EndSignals()
    {
        sigemptyset(&set_);
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set_, signal);
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
        fd_ = signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK);
        if (fd_ < 0) throw platform::OsError(errno);
    }
    ~EndSignals() { close(fd_); }
    int Fd() const { return fd_; }

private:
    sigset_t set_;
    int fd_;
};

// A line written by this participant: what the terminal has shown already.
struct Own {
    std::string line;     // as composed
    std::string typed;    // as typed, for a report of what was not sent
    bool marker = false;  // a session marker, not a message
};

class Session {
public:
    explicit Session(Participant& participant)
        : participant_(participant), file_(std::make_shared<chat::HistoryFile>()),
          printer_(participant.terminal, false, 10, [this](std::string_view bytes) {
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

    int Run()
    {
        // The start fails as the window's start of a session does (no history file yet), and
        // so does the start marker's write.
        PostRead(false);
        WaitAlone();
        Finish(false);
        // Asked to end before the session began: there is none to end.
        if (signalled_) return 0;
        printer_.Start(file_->Text());
        WriteOwn(Own{chat::SessionStartMarker(participant_.fields.Name, StampNow()), {}, true});
        WaitAlone();
        Finish(true);
        nextTick_ = Clock::now() + std::chrono::milliseconds(participant_.period);
        for (;;) {
            if (!worker_.Busy()) {
                if (!queued_.empty()) {
                    WriteOwn(std::move(queued_.front()));
                    queued_.pop_front();
                } else if (ending_) {
                    break;
                } else if (Clock::now() >= nextTick_) {
                    nextTick_ = Clock::now() + std::chrono::milliseconds(participant_.period);
                    PostRead(true);
                }
            } else if (signalled_) {
                break;  // what runs is waited for below, within the bound
            }
            Poll();
            if (done_) FinishRunning();
        }
        if (worker_.Busy()) {
            WaitAlone();
            FinishRunning();
        }
        if (!deadline_) deadline_ = Clock::now() + kWriteBound;
        WriteOwn(Own{chat::SessionEndMarker(participant_.fields.Name, StampNow()), {}, true});
        WaitAlone();
        Finish(true);
        return 0;
    }

private:
    void FinishRunning()
    {
        try {
            Finish(true);
        } catch (const platform::Failure& failure) {
            Failed(failure);
        }
    }

    void PostRead(bool tick)
    {
        own_.reset();
        *result_ = StepResult{};
        worker_.Post([file = file_, fields = participant_.fields, result = result_, tick] {
            if (tick)
                file->FetchTick(fields, *result);
            else
                file->FetchHistory(fields, *result);
        });
    }

    void WriteOwn(Own own)
    {
        own_ = std::move(own);
        *result_ = StepResult{};
        worker_.Post([file = file_, fields = participant_.fields, line = own_->line,
                      result = result_] { file->AppendToFile(fields, line, *result); });
    }

    // Waits for the work of the start or the end, taking input and signals meanwhile. Once a
    // signal has come, or the end marker is written, the work is given up at the deadline, as
    // the window gives up its close.
    void WaitAlone()
    {
        while (!done_) {
            Poll(deadline_);
            if (!done_ && deadline_ && Clock::now() >= *deadline_) {
                file_->StopWriting();
                worker_.Abandon();
                throw platform::CannotCreateFile(chat::LocalHistoryFileName(participant_.fields),
                                                 ETIMEDOUT);
            }
        }
    }

    // One wait for the work's end, a signal, input or the next tick.
    void Poll(std::optional<Clock::time_point> until = std::nullopt)
    {
        const bool reading = inputOpen_ && !ending_;
        pollfd fds[3] = {{worker_.DoneFd(), POLLIN, 0},
                         {signals_.Fd(), POLLIN, 0},
                         {STDIN_FILENO, POLLIN, 0}};
        std::optional<Clock::duration> wait;
        if (until) wait = *until - Clock::now();
        if (!worker_.Busy() && !ending_) wait = nextTick_ - Clock::now();
        int timeout = -1;
        if (wait)
            timeout = static_cast<int>(std::max<std::int64_t>(
                0, std::chrono::ceil<std::chrono::milliseconds>(*wait).count()));
        if (poll(fds, reading ? 3 : 2, timeout) < 0) return;
        if (fds[0].revents & POLLIN) done_ = true;
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info;
            [[maybe_unused]] const auto got = read(signals_.Fd(), &info, sizeof info);
            EndBySignal();
        }
        if (reading && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) TakeInput();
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
            if (text.lacking > 0)
                Note(participant_.terminal, std::to_string(text.lacking) +
                                                " characters that Windows-1251 lacks sent as \"?\"");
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

    // The work has ended: its result is taken in and, when `print`, what it brought printed
    // (but this participant's own line). Raises the work's failure.
    void Finish(bool print)
    {
        done_ = false;
        const chat::HistoryMark before = file_->Mark();
        const std::optional<Own> own = std::move(own_);
        own_.reset();
        try {
            worker_.Collect();
        } catch (const platform::Failure& failure) {
            file_->Take(*result_);
            if (own && !own->marker) throw Unsent(failure, 0, own->typed, false);
            throw;
        }
        file_->Take(*result_);
        lastFailure_.reset();
        if (!print) return;
        const std::string& text = file_->Text();
        std::optional<std::size_t> ownFrom;
        // A write that succeeded: its line is the history's last.
        if (own) ownFrom = text.size() - own->line.size() - (text.ends_with("\r\n") ? 2 : 0);
        printer_.Show(text, chat::HistoryChange::Between(before, file_->Mark(), file_->Caret()),
                      ownFrom);
    }

    // A failure while the session runs: a send's always, with its text; a tick's once, until a
    // tick succeeds.
    void Failed(const platform::Failure& failure)
    {
        if (const auto* unsent = dynamic_cast<const Unsent*>(&failure)) {
            Note(participant_.terminal, failure.what());
            Note(participant_.terminal, "not sent: " + unsent->notSent, true);
            return;
        }
        if (lastFailure_ != failure.what()) Note(participant_.terminal, failure.what());
        lastFailure_ = failure.what();
    }

    Participant& participant_;
    std::shared_ptr<chat::HistoryFile> file_;
    std::shared_ptr<StepResult> result_ = std::make_shared<StepResult>();
    HistoryPrinter printer_;
    // Blocked before the worker's thread starts, which inherits the mask: a signal reaches the
    // descriptor only.
    EndSignals signals_;
    Worker worker_;
    LineReader input_;
    std::deque<Own> queued_;
    std::optional<Own> own_;  // the line the work writes
    Clock::time_point nextTick_ = Clock::now();
    std::optional<std::string> lastFailure_;
    bool done_ = false;  // the work has ended, not yet finished here
    bool inputOpen_ = true;
    bool ending_ = false;    // input ended or a signal came
    bool signalled_ = false;
    std::optional<Clock::time_point> deadline_;  // when the last write is given up
    bool outputClosed_ = false;
};

} // namespace

int ChatInTerminal(const Options&, Participant& participant)
{
    Session session(participant);
    return session.Run();
}

} // namespace cli
