#pragma once
// The control socket: a Unix stream socket on which every line is one command (README.md) and
// gets one line back. Each connection is served on a thread of its own, apart from the file
// system's threads, so commands work while operations are stalled.
#include <string>

#include "Faults.h"

namespace faultfs {

// Listens at `path` (only its owner may connect) and serves the commands on `faults` until the
// process ends. Returns an error text, or "" once it listens.
std::string ServeControl(const std::string& path, Faults& faults);

}  // namespace faultfs
