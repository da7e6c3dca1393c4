// Registry tests on Linux: another process that holds the store file locked.
#include "tests/platform/linux/registry/store_locker.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace regtest {

StoreLocker::StoreLocker(const std::string& path) {
    int ready[2], release[2];
    // Close-on-exec, so that a program started meanwhile does not keep the lock held.
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    if (pipe2(release, O_CLOEXEC) != 0) {
        close(ready[0]);
        close(ready[1]);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        close(ready[0]);
        close(release[1]);
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
            sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
            _exit(1);
        if (write(ready[1], "l", 1) != 1) _exit(2);
        char byte;
        while (read(release[0], &byte, 1) > 0) {
        }
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char byte = 0;
    holding_ = pid_ > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
}

void StoreLocker::Release() {
    if (release_ >= 0) close(release_);
    release_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
    holding_ = false;
}

StoreLocker::~StoreLocker() { Release(); }

}  // namespace regtest
