#pragma once
// The file system's operations: each passes through to the real folder behind the mount, after
// asking the fault table whether to stall, fail or shorten it.
#define FUSE_USE_VERSION 314
#include <fuse.h>

#include "Faults.h"

namespace faultfs {

// The operations over the folder open as `backingRoot` (a descriptor of the folder), with the
// faults of `faults`. Both must outlive the mount.
fuse_operations PassthroughOperations(int backingRoot, Faults& faults);

}  // namespace faultfs
