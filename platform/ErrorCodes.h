#pragma once
// The errors the program reports of its own accord, in the code space of the system's own: the
// code an OsError carries and SystemErrorText reads (errno values on Linux, Windows error codes
// on Windows), so that the message names the reason in the system's words.
namespace platform {

// Someone else holds the file's lock past the wait.
extern const int kErrorBusy;
// Someone else holds the file open without sharing it, past the wait (on Linux, as kErrorBusy:
// what SMB clients report of another computer's sharing mode).
extern const int kErrorInUse;
// Something did not answer within its bound (a hung share at close).
extern const int kErrorTimedOut;
// The file system keeps no locks.
extern const int kErrorNoLocks;
// A file too large to be one the program wrote.
extern const int kErrorTooLarge;

// Whether `code` says that the file is held elsewhere: by a lock or, on a share, by another
// computer's open that shares nothing.
bool HeldElsewhere(int code);

}  // namespace platform
