#pragma once
// Sends a command to a running fault file system over its control socket.
#include <string>
#include <string_view>

namespace faultfs {

// Sends one command line and returns the reply line (without its line break): "ok", a number,
// or "error: ...". Throws std::runtime_error when the socket cannot be reached or does not
// answer within half a minute.
std::string SendControl(const std::string& socketPath, std::string_view command);

}  // namespace faultfs
