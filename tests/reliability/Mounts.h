#pragma once
// Mounts for tests that need a disk that fills up or a folder that turns read-only. They are
// made in a forked child (tests/support/Child.h) that first takes a mount namespace of its own,
// so no other process sees them and they vanish with the child, whatever happens to the test.
// They need root's right to mount.
#include <sched.h>
#include <sys/mount.h>

#include <string>

// In the child: later mounts stay inside this process.
inline bool OwnMountNamespace()
{
    return unshare(CLONE_NEWNS) == 0 &&
           mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A small disk of its own at `folder`, e.g. size "64k".
inline bool MountTmpfs(const std::string& folder, const std::string& size)
{
    return mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
}

// The folder seen again at its own place, read-only, as a share whose write right was taken.
inline bool BindReadOnly(const std::string& folder)
{
    return mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

inline bool Unmount(const std::string& folder) { return umount2(folder.c_str(), 0) == 0; }
