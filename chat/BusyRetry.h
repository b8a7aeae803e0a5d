#pragma once
// What the window does with a send that finds the history busy (other computers writing): it
// stays first in line and is tried again by itself, each try waiting its own while for the file,
// until kBusySendRetry after its first try; only then is its failure reported, in one box. The
// test senders that stand for a window follow the same rule.
#include <chrono>

namespace chat {

// How long a busy send is tried again before its box.
inline constexpr std::chrono::milliseconds kBusySendRetry{10000};
// The pause between two tries of a busy operation.
inline constexpr std::chrono::milliseconds kBusyPause{100};

}  // namespace chat
