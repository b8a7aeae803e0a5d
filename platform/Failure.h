#pragma once
// A failure the user is told about. The message is the program's own text, in Windows-1251 bytes
// like every other text the program stores or shows; the window layer converts it for the screen
// when it shows the error box. Every operation raises this and nothing else reaches the user.
#include <stdexcept>
#include <string>

namespace platform {

class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& message) : std::runtime_error(message) {}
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

} // namespace platform
