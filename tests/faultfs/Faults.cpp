/*
 * Keeps the fault rules by file name and applies them to operations. Execute parses a command line
 * and changes or reads the rules and counters; on the other side Enter may hold an operation in a
 * stall and then gives the error to fail with, while Allow and Reported cut sizes. Both sides
 * share rules_ and counters_ under mutex_, and commands that change a stall notify changed_ so
 * that waiting operations look again. Counters are kept when rules are cleared.
 */
#include "Faults.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <vector>

namespace faultfs {
namespace {

const std::string kOk = "ok";

std::string Error(std::string_view text) { return "error: " + std::string(text); }

// The whole text must be a number that fits: "", "12x", an overflow and, for an unsigned type,
// "-1" all give nullopt.
template <class Number>
std::optional<Number> NumberIn(std::string_view text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The words are views into `line` and last only as long as its text.
std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t at = 0;
    for (;;) {
        at = line.find_first_not_of(" \t\r\n", at);
        if (at == std::string_view::npos) return words;
        const std::size_t end = std::min(line.find_first_of(" \t\r\n", at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
}

}  // namespace

std::string Faults::Execute(std::string_view command)
{
    const std::vector<std::string_view> w = Words(command);
    const std::size_t n = w.size();
    if (n == 1 && w[0] == "ping") return kOk;
    if ((n == 2 || n == 3) && w[0] == "stall") return Stall(w[1], n == 3 ? w[2] : "");
    if (n == 3 && w[0] == "stall-op") {
        const auto op = FaultOpNamed(w[1]);
        if (!op) return Error("stall-op OP NAME: OP is open, read, write, fsync, close or lock");
        return Stall(w[2], "", op);
    }
    if (n == 2 && w[0] == "release") return Release(w[1]);
    if ((n == 4 || n == 5) && w[0] == "fail") return Fail(w[1], w[2], w[3], n == 5 ? w[4] : "");
    if (n == 4 && w[0] == "short") return Short(w[1], w[2], w[3]);
    if (n == 3 && w[0] == "lag") return Lag(w[1], w[2]);
    if ((n == 1 || n == 2) && w[0] == "clear") return Clear(n == 2 ? w[1] : "");
    if (n == 2 && w[0] == "waiting") return Count(w[1], &Counters::waiting, nullptr);
    if (n == 2 && w[0] == "hits") return Count(w[1], nullptr, &Counters::hits);
    if (n == 2 && w[0] == "calls-from") {
        const auto thread = NumberIn<long>(w[1]);
        if (!thread) return Error("calls-from TID: TID is a number");
        std::lock_guard lock(mutex_);
        const auto calls = callsFrom_.find(*thread);
        return std::to_string(calls == callsFrom_.end() ? 0 : calls->second);
    }
    return Error("unknown command: " + std::string(command));
}

std::string Faults::Stall(std::string_view name, std::string_view milliseconds,
                          std::optional<FaultOp> only)
{
    std::chrono::milliseconds stallFor{0};
    if (!milliseconds.empty()) {
        const auto value = NumberIn<unsigned>(milliseconds);
        // 0 is refused because a stallFor of 0 stands for a stall until released.
        if (!value || *value == 0) return Error("stall NAME [MS]: MS is a positive number");
        stallFor = std::chrono::milliseconds(*value);
    }
    std::lock_guard lock(mutex_);
    Rule& rule = rules_[std::string(name)];
    // A fresh number for each stall: an operation waiting under number 4 goes on when the rule
    // says 5, and is not held again by the new stall.
    rule.stall = ++lastStall_;
    rule.stallFor = stallFor;
    rule.stallOnly = only;
    changed_.notify_all();
    return kOk;
}

std::string Faults::Release(std::string_view name)
{
    std::lock_guard lock(mutex_);
    // Ends only the stall; the rule's failures, limits and lag stay. A name without a rule is no
    // error.
    if (const auto rule = rules_.find(name); rule != rules_.end()) rule->second.stall = 0;
    changed_.notify_all();
    return kOk;
}

std::string Faults::Fail(std::string_view opName, std::string_view name, std::string_view errorName,
                         std::string_view milliseconds)
{
    const auto op = FaultOpNamed(opName);
    if (!op) return Error("fail OP NAME ERROR [MS]: OP is open, read, write, fsync, close or lock");
    const auto error = ErrorNamed(errorName);
    if (!error) return Error("fail: unknown error name " + std::string(errorName));
    // Without MS the failure has no end. An MS of 0 is accepted and has run out by the first
    // operation.
    Failure failure{*error, std::nullopt};
    if (!milliseconds.empty()) {
        const auto value = NumberIn<unsigned>(milliseconds);
        if (!value) return Error("fail OP NAME ERROR [MS]: MS is a number");
        failure.until = Clock::now() + std::chrono::milliseconds(*value);
    }
    std::lock_guard lock(mutex_);
    rules_[std::string(name)].failures[static_cast<int>(*op)] = failure;
    return kOk;
}

std::string Faults::Short(std::string_view opName, std::string_view name, std::string_view bytes)
{
    const auto op = FaultOpNamed(opName);
    // An unknown OP is an empty optional, which differs from both and so is refused here as well.
    if (op != FaultOp::Read && op != FaultOp::Write)
        return Error("short OP NAME BYTES: OP is read or write");
    const auto limit = NumberIn<std::size_t>(bytes);
    if (!limit || *limit == 0) return Error("short OP NAME BYTES: BYTES is a positive number");
    std::lock_guard lock(mutex_);
    rules_[std::string(name)].limits[static_cast<int>(*op)] = *limit;
    return kOk;
}

std::string Faults::Lag(std::string_view name, std::string_view bytes)
{
    const auto lag = NumberIn<off_t>(bytes);
    if (!lag || *lag <= 0) return Error("lag NAME BYTES: BYTES is a positive number");
    std::lock_guard lock(mutex_);
    rules_[std::string(name)].lag = *lag;
    return kOk;
}

std::string Faults::Clear(std::string_view name)
{
    std::lock_guard lock(mutex_);
    // No name drops every rule; the name for every file drops just its own rule and leaves those
    // of single files.
    if (name.empty())
        rules_.clear();
    else if (const auto rule = rules_.find(name); rule != rules_.end())
        rules_.erase(rule);
    changed_.notify_all();
    return kOk;
}

// The count for one name, or the sum over all names for the name that stands for every name.
std::string Faults::Count(std::string_view name, int Counters::*waiting,
                          std::uint64_t Counters::*hits)
{
    std::lock_guard lock(mutex_);
    std::uint64_t sum = 0;
    for (const auto& [counted, counters] : counters_) {
        if (name != kEveryName && counted != name) continue;
        sum += waiting ? static_cast<std::uint64_t>(counters.*waiting) : counters.*hits;
    }
    return std::to_string(sum);
}

// The name's own rule is at 0, the rule for every name at 1: callers go in this order, so the own
// rule has precedence. The pointers hold only under mutex_ and until a command removes the rule.
std::array<const Faults::Rule*, 2> Faults::RulesFor(const std::string& name) const
{
    std::array<const Rule*, 2> found = {nullptr, nullptr};
    if (const auto own = rules_.find(name); own != rules_.end()) found[0] = &own->second;
    if (const auto every = rules_.find(kEveryName); every != rules_.end() && name != kEveryName)
        found[1] = &every->second;
    return found;
}

// Whether either stall that an operation began to wait for is still on: a release, a clear or a
// new stall command ends it.
bool Faults::StillStalled(const std::string& name, const std::array<std::uint64_t, 2>& stalls) const
{
    const auto rules = RulesFor(name);
    for (int i = 0; i < 2; ++i)
        if (stalls[i] != 0 && rules[i] && rules[i]->stall == stalls[i]) return true;
    return false;
}

int Faults::Enter(const std::string& name, std::optional<FaultOp> op, long caller)
{
    std::unique_lock lock(mutex_);
    if (caller != 0) ++callsFrom_[caller];
    auto rules = RulesFor(name);
    std::array<std::uint64_t, 2> stalls = {0, 0};
    std::optional<Clock::time_point> deadline;
    bool untilReleased = false;
    for (int i = 0; i < 2; ++i) {
        if (!rules[i] || rules[i]->stall == 0) continue;
        // An operation without a kind never matches a stall for one kind, so such a stall lets it
        // pass.
        if (rules[i]->stallOnly && rules[i]->stallOnly != op) continue;
        stalls[i] = rules[i]->stall;
        // Two stalls for a time run to the later end: 100 ms by name and 300 ms for every name
        // give 300 ms.
        if (rules[i]->stallFor.count() == 0)
            untilReleased = true;
        else
            deadline =
                std::max(deadline.value_or(Clock::time_point()), Clock::now() + rules[i]->stallFor);
    }
    if (untilReleased) {  // a stall until released outlasts any stall for a time
        // Forgets the timed stall, as no clock ends this wait: otherwise, after a release of the
        // open-ended one, its rule would still hold the operation.
        for (int i = 0; i < 2; ++i)
            if (rules[i] && rules[i]->stallFor.count() != 0) stalls[i] = 0;
    }
    if (stalls[0] != 0 || stalls[1] != 0) {
        // The reference is kept across the wait, while other threads may add names, so counters_
        // must not move or erase its entries.
        Counters& counters = counters_[name];
        ++counters.hits;
        ++counters.waiting;
        const auto stalled = [&] { return StillStalled(name, stalls); };
        if (untilReleased)
            changed_.wait(lock, [&] { return !stalled(); });
        else
            changed_.wait_until(lock, *deadline, [&] { return !stalled(); });
        --counters.waiting;
        rules = RulesFor(name);  // the commands may have changed them meanwhile
    }
    if (!op) return 0;
    for (const Rule* rule : rules) {
        if (!rule) continue;
        const Failure& failure = rule->failures[static_cast<int>(*op)];
        // A failure that has run out stays in the rule and is passed over, so the rule for every
        // name may still apply.
        if (failure.error == 0 || (failure.until && Clock::now() >= *failure.until)) continue;
        ++counters_[name].hits;
        return failure.error;
    }
    return 0;
}

// The first rule with a limit decides, even if the other is tighter: with 100 by name and 10 for
// every name, a size of 50 stays 50 and counts no hit.
std::size_t Faults::Allow(const std::string& name, FaultOp op, std::size_t size)
{
    std::lock_guard lock(mutex_);
    for (const Rule* rule : RulesFor(name)) {
        if (!rule) continue;
        const std::size_t limit = rule->limits[static_cast<int>(op)];
        if (limit == 0) continue;
        if (limit < size) {
            ++counters_[name].hits;
            return limit;
        }
        return size;
    }
    return size;
}

off_t Faults::Reported(const std::string& name, off_t size)
{
    std::lock_guard lock(mutex_);
    for (const Rule* rule : RulesFor(name)) {
        if (!rule || rule->lag == 0) continue;
        ++counters_[name].hits;
        // Never below 0: size 100 with a lag of 30 reports 70, size 20 reports 0.
        return std::max<off_t>(0, size - rule->lag);
    }
    return size;
}

void Faults::ReleaseAll()
{
    std::lock_guard lock(mutex_);
    // With the rules gone, StillStalled is false for each waiting operation once it is notified.
    rules_.clear();
    changed_.notify_all();
}

}  // namespace faultfs
