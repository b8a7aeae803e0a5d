#pragma once
// A failure the user is told about. Every operation raises this and nothing else reaches the user.
//
// The message is UTF-8. It goes to the error box and nowhere else, never into a file, so it need
// not fit the program's Windows-1251: the system's own words and a folder as the user typed it
// are shown whatever their letters (Greek, "jürgen"), where Windows-1251 would show "?".
#include <stdexcept>
#include <string>

namespace platform {

class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& message, bool busy = false)
        : std::runtime_error(message), busy_(busy)
    {
    }

    // The file was held by another instance for longer than the wait: nothing was done, and the
    // same operation may simply be tried again.
    bool Busy() const { return busy_; }

private:
    bool busy_;
};

// A failing system call. The layer that knows what was being done turns it into a Failure with
// the stated message; `code` is the errno value.
class OsError : public std::runtime_error {
public:
    explicit OsError(int code);
    int Code() const { return code_; }

private:
    int code_;
};

// Runs `step` and tells whether the system did it: for a step whose failure the caller does
// without (a best effort), so that the system's refusal goes no further.
template <class Step>
bool Succeeds(Step&& step)
{
    try {
        step();
        return true;
    } catch (const OsError&) {
        return false;
    }
}

}  // namespace platform
