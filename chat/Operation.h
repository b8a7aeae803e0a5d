#pragma once
// A chat operation split where it may wait. Each step has two halves:
//   - work: the file work (open, lock, read, compare, write, flush, close; the settings file).
//     It may wait on a share for as long as the share takes. It works on a copy of the fields
//     made with the step and only reads the history text, so it may run on another thread while
//     the window reads them; what it found goes into a result that belongs to the step.
//   - adopt: takes that result into the history text and the fields: a buffer exchange or an
//     appended tail, cheap. It runs after the work, told whether the work succeeded, on the
//     thread that owns the history text, before anything else runs on the chat. Whoever runs
//     the two halves on two threads hands the step over between them through a primitive that
//     orders memory (the file worker: a std::mutex).
// An operation stops at the first failure, of a work or of an adopt; the steps before it stay
// done. Both halves raise platform::Failure.
//
// What it does not do: choose a thread. RunNow runs the steps here; the window hands the work to
// its file worker (ui/filework/FileWorker.h).
#include <functional>
#include <vector>

namespace chat {

struct Step {
    std::function<void()> work;
    std::function<void(bool workSucceeded)> adopt;  // may be empty: nothing to take in
};

using Operation = std::vector<Step>;

// Runs the steps one after another on this thread; raises the first failure after its step's
// adopt has run.
void RunNow(const Operation& operation);

} // namespace chat
