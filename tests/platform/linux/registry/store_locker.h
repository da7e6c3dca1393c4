// Registry tests on Linux: another process that holds the store file locked.
#pragma once

#include <sys/types.h>

#include <string>

namespace regtest {

// A second process with a connection of its own that holds an EXCLUSIVE lock on the store file
// (BEGIN EXCLUSIVE) from its making until Release() or its end. Other processes' readers and
// writers wait for it, and past their wait get SQLITE_BUSY.
class StoreLocker {
public:
    // Returns once the lock is held; Holding() is false when it could not be taken.
    explicit StoreLocker(const std::string& path);
    ~StoreLocker();
    StoreLocker(const StoreLocker&) = delete;
    StoreLocker& operator=(const StoreLocker&) = delete;
    bool Holding() const { return holding_; }
    // Returns once the lock is gone with the process.
    void Release();

private:
    pid_t pid_ = -1;
    int release_ = -1;  // closing it ends the process
    bool holding_ = false;
};

}  // namespace regtest
