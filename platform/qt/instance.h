// Quillon Qt backend: one running instance of the program per user, whatever the display.
//
// The running instance holds a flock on <folder>/<program>.lock, which the kernel lets go
// when the process ends however it ends, and listens on the local socket
// <folder>/<program>.sock beside it. The lock alone decides who runs, on whichever display
// or platform each start is; the socket only brings a window forward. <folder> is the same
// for every start of the user whatever its environment: /run/user/<uid> when that is a 0700
// folder of the user's own, else such a folder /tmp/<program>-<uid> (never $XDG_RUNTIME_DIR,
// which starts from elsewhere may lack). QUILLON_USER_RUNTIME_ROOT, if set, stands for
// /run/user. Only an instance of the same user is believed: a lock file of another user's, or
// a socket whose listening end is another user's (SO_PEERCRED), is said in one line and the
// start runs. Another start asks the running instance through the socket for its windows
// (FindWindowW) and has it bring one forward (SetForegroundWindow). The running instance
// answers from its UI thread, so a window it is still creating is found once it exists.
#pragma once

#include <cstdint>
#include <string>

namespace qp {

// UI thread. True when this process is the running instance: it holds the lock (taking it
// now if it is free). Also true when no lock can be had safely here (the folder is not the
// user's own): then each start runs on its own, and the debug output says so once.
bool HoldInstanceLock();
enum class RemoteFind {
    kNobody,        // no other instance runs (this process may now hold the lock)
    kNoSuchWindow,  // it runs and has no such window
    kFound,         // it runs and gave its window's handle
    kSilent,        // another process holds the lock but gave no answer in time
};
// UI thread, with the lock held elsewhere. Asks the running instance for its top-level
// window of that class (and title, if given); *handle is that window's handle there, or 0.
RemoteFind FindRemoteWindow(const std::u16string& className, const std::u16string* title, uint64_t* handle);
// Has the running instance bring that window forward, showing it if it is hidden (with no
// screen there it stays hidden). False at once for handle 0.
bool ForegroundRemoteWindow(uint64_t handle);
// The lock file's path ("" when none can be used), for tests and diagnostics.
std::string InstanceLockPath();

}  // namespace qp
