#pragma once
// The fault file system for a test: mounted over a fresh temporary folder when made, stopped,
// unmounted and removed with that folder when destroyed, also when the test fails.
//
//   TEMP/           the object's own folder (traversable by every user)
//   TEMP/real/      the real folder, what "the server" has on disk: Real()
//   TEMP/mount/     the mount, where the program under test works: Mount()
//   TEMP/control    the control socket
//
// Faults are named by the path within the mount ("QLX_file.txt", "sub/file"); "*" names every
// file and folder of the mount. See README.md for what each fault does.
//
// A test that cannot have FUSE (no /dev/fuse, not root) skips:
//     if (const std::string why = faultfs::FaultFs::Unavailable(); !why.empty()) GTEST_SKIP() <<
//     why;
// The file system is a child process that ends with the thread that made this object.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Protocol.h"

namespace faultfs {

class FaultFs {
public:
    // Why the file system cannot run here, or "" when it can.
    static std::string Unavailable();

    // Mounts the file system and waits until the mount is there and answers. Throws
    // std::runtime_error when it does not come up.
    FaultFs();
    ~FaultFs();
    FaultFs(const FaultFs&) = delete;
    FaultFs& operator=(const FaultFs&) = delete;

    const std::filesystem::path& Mount() const { return mount_; }
    const std::filesystem::path& Real() const { return real_; }
    // The mount as a history folder text, with its trailing "/".
    std::string MountSlash() const { return mount_.string() + "/"; }
    std::string InMount(const std::string& name) const { return (mount_ / name).string(); }
    std::string InReal(const std::string& name) const { return (real_ / name).string(); }
    const std::string& ControlSocket() const { return socket_; }

    // Every operation on `name` waits until Release (or Clear); with `each`, each waits that
    // long at most.
    void Stall(const std::string& name,
               std::optional<std::chrono::milliseconds> each = std::nullopt);
    // Only the operations of kind `op` on `name` wait, until Release (or Clear).
    void StallOnly(FaultOp op, const std::string& name);
    void Release(const std::string& name);
    // How many operations on `name` wait in a stall now ("*": on all names together).
    int Waiting(const std::string& name) const;
    // Waits until at least `count` operations on `name` are stalled. False when that has not
    // happened within `deadline`.
    bool AwaitStalled(const std::string& name, int count = 1,
                      std::chrono::milliseconds deadline = std::chrono::seconds(60)) const;

    // `op` on `name` fails with `error` (EIO, EDQUOT, ENOSPC, EBUSY, ENOLCK, ...: Protocol.h),
    // from now on or for `lasting`. Fsync and Close strike only opens that wrote.
    void Fail(FaultOp op, const std::string& name, int error,
              std::optional<std::chrono::milliseconds> lasting = std::nullopt);
    // Each read (or write) on `name` moves at most `bytes` bytes.
    void Short(FaultOp op, const std::string& name, std::size_t bytes);
    // The size `name`'s attributes report falls `bytes` short of the real one, as a client's
    // cached size does after the file grew on the server (reads still reach the real end).
    void Lag(const std::string& name, std::size_t bytes);
    // How many operations on `name` a fault has stalled, failed or shortened so far.
    std::uint64_t Hits(const std::string& name) const;
    // How many operations of the file system the thread `threadId` (gettid()) has made so far.
    std::uint64_t CallsFrom(long threadId) const;
    // Takes every fault off `name` and lets its stalled operations go.
    void Clear(const std::string& name);
    void ClearAll();

    // Sends one control command and returns its reply; throws std::runtime_error when the reply
    // is an error.
    std::string Command(std::string_view command) const;

private:
    std::uint64_t Number(std::string_view command) const;
    void Stop();

    std::filesystem::path top_;
    std::filesystem::path real_;
    std::filesystem::path mount_;
    std::string socket_;
    pid_t pid_ = -1;
};

}  // namespace faultfs
