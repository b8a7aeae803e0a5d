#pragma once
// A chat operation split where it may wait: a value naming what it does, and its steps. Each step
// has two halves:
//   - its work: the file work (open, lock, read, compare, write, flush, close; the settings file).
//     It may wait on a share for as long as the share takes. It works on a copy of the fields
//     made with the step and only reads the history text, so it may run on another thread while
//     the window reads them. What it found is a result of its own, which it hands back by value
//     in the step's end, together with how it ended.
//   - its adopt: takes that result into the history text and the fields (a buffer exchange or an
//     appended tail, cheap), told whether the work succeeded. It runs on the thread that owns the
//     history text, before anything else runs on the chat. Whoever runs the two halves on two
//     threads hands the step's end over between them through a primitive that orders memory (the
//     window's file worker: a std::mutex).
// An operation stops at the first failure, of a work or of an adopt; the steps before it stay
// done. Both halves raise platform::Failure.
//
// What it does not do: choose a thread, retry, or report. The window's file worker runs the work
// on a thread of its own; a caller without one runs both halves itself, one after the other.
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace chat {

// What an operation does, one for each of the chat's file operations.
enum class OperationKind { Send, StartSession, Refresh, Clear, EndSession };

// Whether a step's work may write the history file: what a close that gives up while it runs
// must tell the user may still land.
enum class Writes { Nothing, History };

// How a step's work ended, with its result, on its way to the thread that adopts it.
class StepEnd {
public:
    StepEnd(std::function<void(bool workSucceeded)> adopt, std::exception_ptr failure)
        : adopt_(std::move(adopt)), failure_(std::move(failure))
    {
    }

    // Runs the adopt and returns the step's failure: the work's, or else the adopt's; null when
    // the step succeeded.
    std::exception_ptr Adopt() const
    {
        if (adopt_) {
            try {
                adopt_(failure_ == nullptr);
            } catch (...) {
                if (!failure_) return std::current_exception();
            }
        }
        return failure_;
    }

private:
    std::function<void(bool)> adopt_;
    std::exception_ptr failure_;
};

class Step {
public:
    // A step whose `work(Result&)` fills a result of its own (left as far as it got when it
    // fails), which `adopt(Result, bool workSucceeded)` then takes by value.
    template <class Result, class Work, class Adopt>
    static Step Of(Writes writes, Work work, Adopt adopt)
    {
        return Step(writes, [work = std::move(work), adopt = std::move(adopt)] {
            Result result{};
            std::exception_ptr failure;
            try {
                work(result);
            } catch (...) {
                failure = std::current_exception();
            }
            // The step's end alone holds the result from here on; it is held by pointer only
            // because a std::function must be copyable and a result may own buffers it cannot
            // copy.
            return StepEnd([adopt, found = std::make_shared<Result>(std::move(result))](
                               bool succeeded) { adopt(std::move(*found), succeeded); },
                           std::move(failure));
        });
    }

    // A step whose work leaves no result; `adopt(bool workSucceeded)`, when given, follows it.
    template <class Work>
    static Step WithoutResult(Writes writes, Work work,
                              std::function<void(bool workSucceeded)> adopt = nullptr)
    {
        return Step(writes, [work = std::move(work), adopt = std::move(adopt)] {
            std::exception_ptr failure;
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            return StepEnd(adopt, std::move(failure));
        });
    }

    // Runs the work, on whichever thread the caller chose; never raises.
    StepEnd Work() const { return work_(); }
    bool WritesHistory() const { return writes_ == Writes::History; }

private:
    Step(Writes writes, std::function<StepEnd()> work) : writes_(writes), work_(std::move(work)) {}

    Writes writes_;
    std::function<StepEnd()> work_;
};

// What an operation is, and its steps, each saying whether it writes the history.
struct Operation {
    OperationKind kind;
    std::vector<Step> steps;
};

}  // namespace chat
