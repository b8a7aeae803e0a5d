#pragma once
// What the operations share: the real folder behind the mount, the fault table, and the state of
// one open file or folder. Internal to the file system.
#include "Passthrough.h"

#include <dirent.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace faultfs {

struct Backing {
    int root = -1;  // the real folder, open
    Faults* faults = nullptr;
};
extern Backing backing;

// One open of a file through the mount, with its own open of the real file. Faults follow the
// name the file was opened by.
struct OpenFile {
    int fd = -1;
    std::string name;
    std::mutex mutex;
    bool wrote = false;                  // late faults strike only opens that wrote
    std::set<std::uint64_t> lockOwners;  // who took a lock through this open
};

struct OpenFolder {
    DIR* dir = nullptr;
    std::string name;
};

// The path as the faults name it: within the mount, without the leading "/"; "" for its root.
inline std::string NameOf(const char* path) { return path[0] == '/' ? path + 1 : path; }
// The same path relative to the real folder, for the *at calls.
inline std::string AtOf(const char* path)
{
    const std::string name = NameOf(path);
    return name.empty() ? "." : name;
}

inline OpenFile& FileOf(const fuse_file_info* fi) { return *reinterpret_cast<OpenFile*>(fi->fh); }
inline OpenFolder& FolderOf(const fuse_file_info* fi)
{
    return *reinterpret_cast<OpenFolder*>(fi->fh);
}

// -errno of the last call when it returned -1, otherwise 0: the answer a FUSE operation gives.
inline int Answer(int result) { return result == -1 ? -errno : 0; }

inline int Enter(const std::string& name, std::optional<FaultOp> op = std::nullopt)
{
    // The kernel passes on the calling thread's id as the caller's "pid".
    return -backing.faults->Enter(name, op, fuse_get_context()->pid);
}

// Makes the caller the owner of what it just made at `at` (see Passthrough.cpp).
void GiveToMaker(const std::string& at);

// The operations on open files, in OpenFiles.cpp.
void AddFileOperations(fuse_operations& ops);

}  // namespace faultfs
