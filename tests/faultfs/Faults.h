#pragma once
// The faults set by the control commands, kept per file name, and what they do to an operation
// on that name. Every operation of the file system asks here first; the control thread changes
// the faults at any time, also while operations are stalled.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "Protocol.h"

namespace faultfs {

class Faults {
public:
    // Carries out one control command (README.md); the reply is "ok", a number, or a text that
    // starts with "error: ".
    std::string Execute(std::string_view command);

    // At the start of every operation on `name` (the path within the mount, no leading slash):
    // waits while the name is stalled, then returns the error the operation must fail with, or 0.
    // `op` is empty for operations that no "fail" command names (stat, rename, ...): they are
    // only stalled.
    // `caller` is the thread that made the call (its thread id, as the kernel passes it on), or 0
    // when not known; the calls of each thread are counted.
    int Enter(const std::string& name, std::optional<FaultOp> op, long caller = 0);
    // How many of `size` bytes a read or a write on `name` may move.
    std::size_t Allow(const std::string& name, FaultOp op, std::size_t size);
    // The size that `name`'s attributes report for a file of `size` bytes: a client's cached size
    // lags behind the server's when a "lag" command says so.
    off_t Reported(const std::string& name, off_t size);
    // Clears every fault and lets every stalled operation go: before the file system stops.
    void ReleaseAll();

private:
    using Clock = std::chrono::steady_clock;

    struct Failure {
        int error = 0;
        std::optional<Clock::time_point> until;  // none: until cleared
    };
    struct Rule {
        std::uint64_t stall = 0;                // the stall's number; 0: not stalled
        std::chrono::milliseconds stallFor{0};  // 0: until released
        std::optional<FaultOp> stallOnly;  // the one kind of operation stalled; none: every one
        std::array<Failure, kFaultOps> failures;
        std::array<std::size_t, kFaultOps> limits{};  // bytes a call may move; 0: any
        off_t lag = 0;  // bytes the reported size falls short of the real one
    };
    struct Counters {
        int waiting = 0;
        std::uint64_t hits = 0;
    };

    std::string Stall(std::string_view name, std::string_view milliseconds,
                      std::optional<FaultOp> only = std::nullopt);
    std::string Release(std::string_view name);
    std::string Fail(std::string_view op, std::string_view name, std::string_view error,
                     std::string_view milliseconds);
    std::string Short(std::string_view op, std::string_view name, std::string_view bytes);
    std::string Lag(std::string_view name, std::string_view bytes);
    std::string Clear(std::string_view name);
    std::string Count(std::string_view name, int Counters::*waiting, std::uint64_t Counters::*hits);

    // The rules that apply to `name`: its own first, then the one for every name.
    std::array<const Rule*, 2> RulesFor(const std::string& name) const;
    bool StillStalled(const std::string& name, const std::array<std::uint64_t, 2>& stalls) const;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Rule, std::less<>> rules_;
    std::map<std::string, Counters, std::less<>> counters_;
    std::map<long, std::uint64_t> callsFrom_;  // operations made by each calling thread
    std::uint64_t lastStall_ = 0;
};

}  // namespace faultfs
