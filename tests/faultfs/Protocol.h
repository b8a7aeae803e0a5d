#pragma once
// What the fault file system and its clients agree on: the operations a fault can strike and the
// error names the control commands take. README.md in this folder gives the commands themselves.
#include <cerrno>
#include <cstddef>
#include <optional>
#include <string_view>

namespace faultfs {

// The operations a "fail" command names. Close is the flush that close(2) waits for: the
// release that follows it cannot report anything to the program.
enum class FaultOp { Open, Read, Write, Fsync, Close, Lock };
inline constexpr std::size_t kFaultOps = 6;

inline constexpr std::string_view kFaultOpNames[kFaultOps] = {"open",  "read",  "write",
                                                              "fsync", "close", "lock"};

inline std::string_view FaultOpName(FaultOp op) { return kFaultOpNames[static_cast<int>(op)]; }

inline std::optional<FaultOp> FaultOpNamed(std::string_view name)
{
    for (std::size_t i = 0; i < kFaultOps; ++i)
        if (kFaultOpNames[i] == name) return static_cast<FaultOp>(i);
    return std::nullopt;
}

struct ErrorName {
    int code;
    std::string_view name;
};

// The errors that network file systems report and that the tests inject.
inline constexpr ErrorName kErrorNames[] = {
    {EIO, "EIO"},         {ENOSPC, "ENOSPC"}, {EDQUOT, "EDQUOT"},       {EBUSY, "EBUSY"},
    {ETXTBSY, "ETXTBSY"}, {ENOLCK, "ENOLCK"}, {EACCES, "EACCES"},       {EPERM, "EPERM"},
    {EROFS, "EROFS"},     {ESTALE, "ESTALE"}, {ETIMEDOUT, "ETIMEDOUT"}, {EAGAIN, "EAGAIN"},
};

inline std::optional<int> ErrorNamed(std::string_view name)
{
    for (const ErrorName& error : kErrorNames)
        if (error.name == name) return error.code;
    return std::nullopt;
}

inline std::string_view NameOfError(int code)
{
    for (const ErrorName& error : kErrorNames)
        if (error.code == code) return error.name;
    return {};
}

// The name that stands for every file and folder of the mount, its root folder included.
inline constexpr std::string_view kEveryName = "*";

}  // namespace faultfs
