#include "platform/LockHolder.h"

#include "platform/WidePath_win32.h"

#include <windows.h>

#include <random>

// On Windows a computer is the installation (its MachineGuid, which setup writes once) and its
// boot (the moment it started, to the second); a process is its id and its creation time.
namespace platform {
namespace {

std::string MachineGuid()
{
    wchar_t value[64] = {};
    DWORD size = sizeof value;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                       RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return {};
    return Utf8(value);
}

// When the system started, in seconds of the system clock: now less the time since the boot.
// Two readings may straddle a second, so BootsMatch allows one second either way.
long long BootSecond()
{
    FILETIME now = {};
    ::GetSystemTimeAsFileTime(&now);
    const unsigned long long hundreds =
        (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    const unsigned long long sinceBoot = ::GetTickCount64() * 10000ull;
    return static_cast<long long>((hundreds - sinceBoot) / 10000000ull);
}

std::string Boot()
{
    const std::string machine = MachineGuid();
    if (machine.empty()) return {};
    return machine + '/' + std::to_string(BootSecond());
}

bool BootsMatch(const std::string& theirs)
{
    const std::string machine = MachineGuid();
    const std::size_t slash = theirs.rfind('/');
    if (machine.empty() || slash == std::string::npos || theirs.substr(0, slash) != machine)
        return false;
    try {
        const long long their = std::stoll(theirs.substr(slash + 1));
        const long long ours = BootSecond();
        return their >= ours - 1 && their <= ours + 1;
    } catch (const std::exception&) {
        return false;
    }
}

// A process's creation time, in 100-nanosecond steps since 1601; none when it cannot be asked.
std::optional<unsigned long long> CreationOf(HANDLE process)
{
    FILETIME created = {}, exited = {}, kernel = {}, user = {};
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return std::nullopt;
    return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace

std::string NewLockToken()
{
    // MinGW's random_device draws from the system's generator (rand_s).
    std::random_device source;
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 12; ++i) {
        const unsigned b = source() & 0xff;
        token += digits[b >> 4];
        token += digits[b & 15];
    }
    return token;
}

LockHolder ThisProcessHolder()
{
    static const LockHolder known = [] {
        LockHolder holder;
        wchar_t host[MAX_COMPUTERNAME_LENGTH + 1] = {};
        DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
        if (::GetComputerNameW(host, &size)) holder.computer = Utf8(std::wstring_view(host, size));
        holder.boot = Boot();
        // Processes of every session of one Windows share one space of ids.
        holder.pidNamespace = "windows";
        holder.process = static_cast<long long>(::GetCurrentProcessId());
        holder.started = CreationOf(::GetCurrentProcess()).value_or(0);
        return holder;
    }();
    LockHolder holder = known;
    holder.token = NewLockToken();
    return holder;
}

bool GoneFromThisComputer(const LockHolder& holder)
{
    if (holder.pidNamespace != "windows" || !BootsMatch(holder.boot)) return false;
    if (holder.process <= 0 || holder.process > 0xffffffffll)
        return true;  // no such process can be
    const HANDLE process =
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(holder.process));
    if (process == nullptr) return ::GetLastError() == ERROR_INVALID_PARAMETER;  // no such id
    // A process of that id is there: the holder, unless it was created at another moment or ended.
    bool gone = false;
    const std::optional<unsigned long long> created = CreationOf(process);
    DWORD exitCode = 0;
    if (created && holder.started != 0 && *created != holder.started)
        gone = true;
    else if (::GetExitCodeProcess(process, &exitCode) && exitCode != STILL_ACTIVE)
        gone = true;
    ::CloseHandle(process);
    return gone;
}

}  // namespace platform
