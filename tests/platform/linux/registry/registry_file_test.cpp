// The store file: where it lives, other processes writing at once, and files that are
// damaged, locked or read-only.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/registry/registry_transaction.h"
#include "platform/wince.h"
#include "platform/wince/tools.h"
#include "tests/platform/linux/registry/store_fixture.h"
#include "tests/support/capture.h"
#include "tests/support/faults.h"
#include "tests/support/test_env.h"

namespace {

using regtest::Bytes;
using regtest::FolderEntries;
using regtest::ReadFileBytes;

// Puts one value into a store, creating the key (and the store) as needed.
LSTATUS PutDword(const char16_t* key, const char16_t* name, DWORD value) {
    // Asks for KEY_SET_VALUE alone, the one right the write needs. If the create fails there is no
    // handle to close, and its code goes back as it is, so callers can't tell which of the two
    // calls failed except by the code.
    HKEY k = nullptr;
    LSTATUS rc = RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4);
    RegCloseKey(k);
    return rc;
}

// What every registry call gives on the store as it is now, in a fixed order.
std::vector<LSTATUS> EveryCall() {
    // Callers report a bad result by its index here: 0 open, 1 create of App, 2 create of New\Key,
    // 3 set, 4 query, 5 key info, 6 enumerate, 7 delete value, 8 delete key. A call put in the
    // middle shifts those numbers.
    std::vector<LSTATUS> results;
    HKEY k = nullptr;
    results.push_back(RegOpenKeyExW(HKEY_CURRENT_USER, u"App", 0, KEY_ALL_ACCESS, &k));
    if (k) RegCloseKey(k);
    // Set back to null before the next call, so that a failure there cannot leave the closed
    // handle to be closed a second time.
    k = nullptr;
    results.push_back(RegCreateKeyExW(HKEY_CURRENT_USER, u"App", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    if (k) RegCloseKey(k);
    k = nullptr;
    results.push_back(RegCreateKeyExW(HKEY_CURRENT_USER, u"New\\Key", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    if (k) RegCloseKey(k);
    DWORD v = 1, type = 0, size = 4, count = 0;
    // From here on the calls use the predefined roots, so they need no handle from the steps above
    // and still reach the store when every open has failed.
    results.push_back(RegSetValueExW(HKEY_LOCAL_MACHINE, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
    results.push_back(RegQueryValueExW(HKEY_LOCAL_MACHINE, u"v", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size));
    results.push_back(RegQueryInfoKeyW(HKEY_LOCAL_MACHINE, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       &count, nullptr, nullptr, nullptr, nullptr));
    WCHAR name[16];
    DWORD length = 16;
    results.push_back(RegEnumValueW(HKEY_LOCAL_MACHINE, 0, name, &length, nullptr, &type, nullptr, nullptr));
    results.push_back(RegDeleteValueW(HKEY_LOCAL_MACHINE, u"v"));
    results.push_back(RegDeleteKeyW(HKEY_CURRENT_USER, u"App"));
    return results;
}

TEST(RegistryFile, MadeWithItsFoldersOnTheFirstWriteAndOnlyThen) {
    std::string folder = qtest::ScratchPath("missing-folders");
    std::string path = folder + "/one/two/registry.db";
    regtest::ScopedEnv env("QUILLON_REGISTRY", path.c_str());
    HKEY k = nullptr;
    // An empty subkey means the root itself, and even that is not found while no store file
    // exists.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExW(HKEY_LOCAL_MACHINE, u"x", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    struct stat st;
    EXPECT_NE(stat(folder.c_str(), &st), 0) << "a read made the folder";

    ASSERT_EQ(PutDword(u"App", u"v", 5), ERROR_SUCCESS);
    ASSERT_EQ(stat((folder + "/one/two").c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions: folder and file are
    // open to their owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The exact list also shows that no journal or other side file stays behind after the write.
    EXPECT_EQ(FolderEntries(folder + "/one/two"), std::vector<std::string>{"registry.db"});

    // A folder that cannot be made fails the call with a code and no file.
    std::string blocked = qtest::ScratchPath("a-file");
    regtest::WriteFileBytes(blocked, "x");
    // The parent of this path is a regular file, so no folder can be made or entered there.
    regtest::ScopedEnv env2("QUILLON_REGISTRY", (blocked + "/registry.db").c_str());
    EXPECT_EQ(PutDword(u"App", u"v", 5), ERROR_PATH_NOT_FOUND);
}

TEST(RegistryFile, DefaultPathFollowsTheXdgConfigFolder) {
    // The other tests place the store through this variable; it has to be unset here for the
    // default path to come into play.
    regtest::ScopedEnv noExplicit("QUILLON_REGISTRY", nullptr);
    std::string config = qtest::ScratchPath("xdg");
    {
        regtest::ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
        ASSERT_EQ(PutDword(u"App", u"v", 1), ERROR_SUCCESS);
        // These are the 15 visible characters that open every SQLite 3 file; the 16th byte is a
        // NUL. Checking them shows that a real database was written at this path, not merely some
        // file.
        EXPECT_EQ(ReadFileBytes(config + "/quillon/registry.db").substr(0, 15), "SQLite format 3");
    }
    std::string home = qtest::ScratchPath("home");
    // With no XDG folder given, the store must fall back to .config under HOME.
    regtest::ScopedEnv unset("XDG_CONFIG_HOME", nullptr);
    regtest::ScopedEnv homeEnv("HOME", home.c_str());
    ASSERT_EQ(PutDword(u"App", u"v", 1), ERROR_SUCCESS);
    EXPECT_EQ(ReadFileBytes(home + "/.config/quillon/registry.db").substr(0, 15), "SQLite format 3");
}

TEST(RegistryFile, ProcessesWritingAtOnceLoseNothing) {
    regtest::FreshStore store("concurrent");
    const int kWriters = 4, kValuesEach = 60;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        // Empties the stdio buffers first, so the child does not inherit pending output that it
        // could print a second time.
        fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            // Each writer creates the same key path (the first one makes it) and its own values.
            int failures = 0;
            for (int i = 0; i < kValuesEach; ++i) {
                // The two letters encode i, so no name repeats within a writer, and the digit
                // keeps writers apart. For w = 2 and i = 30, 30 % 26 = 4 gives E and 30 / 26 = 1
                // gives b: the name is w2-Eb and its value 2030.
                std::u16string name = u"w" + std::u16string(1, static_cast<char16_t>(u'0' + w)) + u"-" +
                                      std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                      std::u16string(1, static_cast<char16_t>(u'a' + i / 26));
                if (PutDword(u"Shared\\Key", name.c_str(), static_cast<DWORD>(w * 1000 + i)) != ERROR_SUCCESS)
                    ++failures;
            }
            // _exit skips destructors and exit handlers, so the child's copies of the store
            // fixture and of the gtest state do nothing on the way out.
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    // Meanwhile this process reads: no read may fail while the writers work.
    int readFailures = 0;
    // -1 marks a child that has not been reaped yet; the loop polls only those.
    std::vector<int> statuses(children.size(), -1);
    bool running = true;
    // Each pass polls the children and then reads once. The read also follows the pass that reaps
    // the last child, so at least one read happens however fast the writers are.
    while (running) {
        running = false;
        for (size_t c = 0; c < children.size(); ++c) {
            if (statuses[c] != -1) continue;
            int status = 0;
            // WNOHANG makes waitpid return 0 at once for a child that still runs, so waiting never
            // holds up the reads.
            if (waitpid(children[c], &status, WNOHANG) == children[c])
                statuses[c] = status;
            else
                running = true;
        }
        HKEY k = nullptr;
        // Not found is a fair answer here, since the first writer may not have made the key yet.
        // Any other error, such as one for a locked file, counts as a failed read.
        LSTATUS rc = RegOpenKeyExW(HKEY_CURRENT_USER, u"Shared\\Key", 0, KEY_READ, &k);
        if (rc == ERROR_SUCCESS) {
            DWORD count = 0;
            if (RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                                 nullptr, nullptr) != ERROR_SUCCESS)
                ++readFailures;
            RegCloseKey(k);
        } else if (rc != ERROR_FILE_NOT_FOUND) {
            ++readFailures;
        }
    }
    for (int status : statuses) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(readFailures, 0);
    std::vector<regtest::KeyDump> dump = regtest::DumpTree(HKEY_CURRENT_USER, u"Shared\\Key");
    ASSERT_EQ(dump.size(), 1u);
    ASSERT_EQ(dump[0].values.size(), static_cast<size_t>(kWriters * kValuesEach));
    // One slot for each value that was written, 4 * 60 = 240 in all. The value 2030 splits into w
    // = 2 and i = 30 and lands in slot 2 * 60 + 30 = 150.
    std::vector<int> seen(kWriters * kValuesEach, 0);
    for (const regtest::Value& v : dump[0].values) {
        ASSERT_EQ(v.data.size(), 4u);
        DWORD n;
        std::memcpy(&n, v.data.data(), 4);
        int w = static_cast<int>(n / 1000), i = static_cast<int>(n % 1000);
        // These two checks end the test before a damaged number could index outside seen.
        ASSERT_LT(w, kWriters);
        ASSERT_LT(i, kValuesEach);
        ++seen[w * kValuesEach + i];
    }
    // A slot at 0 is a lost value, one above 1 a value stored under more than one name.
    for (int s : seen) EXPECT_EQ(s, 1);
}

TEST(RegistryFile, WritersThatRaceForOneValueLeaveOneOfTheirs) {
    regtest::FreshStore store("one-value");
    // Makes the key and value before the forks, with a number no writer uses: finding 0 at the end
    // would mean that all the writes were lost.
    ASSERT_EQ(PutDword(u"K", u"v", 0), ERROR_SUCCESS);
    std::vector<pid_t> children;
    for (int w = 1; w <= 3; ++w) {
        fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            int failures = 0;
            for (int i = 0; i < 40; ++i)
                if (PutDword(u"K", u"v", static_cast<DWORD>(w)) != ERROR_SUCCESS) ++failures;
            // At most 40 failures, which fits the 8 bits of an exit status, so the count cannot
            // wrap round to 0 and pass for success.
            _exit(failures);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<regtest::KeyDump> dump = regtest::DumpTree(HKEY_CURRENT_USER, u"K");
    ASSERT_EQ(dump.size(), 1u);
    // The racing writes must replace the value, not add others of the same name.
    ASSERT_EQ(dump[0].values.size(), 1u);
    DWORD n = 0;
    std::memcpy(&n, dump[0].values[0].data.data(), 4);
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, 3u);
}

std::string ValidStoreBytes(const std::string& tag) {
    regtest::FreshStore store(tag);
    EXPECT_EQ(PutDword(u"App", u"v", 1), ERROR_SUCCESS);
    // 9000 bytes do not fit in two pages of 4096, so the file is sure to reach past its first page
    // and WithGarbagePages has something to overwrite.
    std::string big(9000, 'b');
    HKEY k = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, u"App", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    RegSetValueExW(k, u"big", 0, REG_BINARY, Bytes(big), 9000);
    RegCloseKey(k);
    // The bytes are read into the result before the local store is destroyed, so they do not
    // depend on its file afterwards.
    return ReadFileBytes(store.Path());
}

// A well-formed SQLite file with a table the registry code did not make. Nothing in its format is
// damaged, so it can be refused only for what it holds.
std::string ForeignDatabaseBytes() {
    std::string path = qtest::ScratchPath("foreign.db");
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE keys(x); INSERT INTO keys VALUES (1);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return ReadFileBytes(path);
}

// The store's first page (its header and schema) with garbage after it.
std::string WithGarbagePages(std::string store) {
    // The pattern repeats every 256 bytes and is 0 at each multiple of 4096 (4096 * 13 is 208 *
    // 256), so each later page starts with a zero byte, which is no valid b-tree page type. The
    // string is a copy; the caller's bytes stay valid.
    for (size_t i = 4096; i < store.size(); ++i) store[i] = static_cast<char>(i * 13);
    return store;
}

TEST(RegistryFile, ADamagedFileFailsEveryCallAndStaysByteForByte) {
    const std::string garbage = regtest::GarbageBytes();
    std::string valid = ValidStoreBytes("valid");
    const std::string brokenPages = WithGarbagePages(valid);
    // Keeps the 100-byte database header and fills the rest of the first page with one byte, so
    // the file passes for SQLite at a glance but its schema cannot be read.
    std::string headerOnly = valid.substr(0, 100) + std::string(4096 - 100, '\x55');
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"garbage bytes", garbage},
        {"a store whose pages are garbage", brokenPages},
        {"an SQLite header over garbage", headerOnly},
        {"another program's database", ForeignDatabaseBytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        regtest::FreshStore store("damaged");
        regtest::WriteFileBytes(store.Path(), c.bytes);
        std::vector<LSTATUS> results = EveryCall();
        for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], ERROR_BADDB) << "call " << i;
        // The set, create and delete calls are among those made, so this shows that none of them
        // repairs, replaces or empties a file it cannot use.
        EXPECT_EQ(ReadFileBytes(store.Path()), c.bytes);
        // No journal and no set-aside copy may appear next to the damaged file.
        EXPECT_EQ(FolderEntries(store.Folder()), std::vector<std::string>{"registry.db"});
        // The code is left for GetLastError as well as returned by the calls.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BADDB));
    }
}

// A store that cannot be used is named on stderr with the reason, once however many calls fail
// (a program on its defaults would otherwise drop the user's settings without a word); a
// healthy store, or one not made yet, says nothing.
TEST(RegistryFile, AnUnusableStoreIsNamedOnStderrOnceWithTheReason) {
    const std::string garbage = regtest::GarbageBytes();
    std::string valid = ValidStoreBytes("valid");
    const std::string brokenPages = WithGarbagePages(valid);
    std::string newerFormat = valid;
    // Byte 63 is the lowest of the four, so the version reads as 2, the number that the "format 2"
    // reason below looks for.
    newerFormat[63] = 2;  // user_version, big-endian at offset 60 of the header
    struct Case {
        const char* what;
        std::string bytes;  // none: no file
        bool folder;
        const char* reason;  // null: nothing is said
    } cases[] = {
        {"garbage bytes", garbage, false, "not a database"},
        {"another program's database", ForeignDatabaseBytes(), false, "another program's SQLite database"},
        {"a store cut off halfway", valid.substr(0, valid.size() / 2), false, "malformed"},
        {"a store whose pages are garbage", brokenPages, false, "malformed"},
        {"a store of a newer format", newerFormat, false, "format 2"},
        {"a folder in place of the file", "", true, "folder"},
        {"a healthy store", valid, false, nullptr},
        {"no store yet", "", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        regtest::FreshStore store("unusable");
        // With neither a folder nor bytes, nothing is put at the path, which is the "no store yet"
        // case.
        if (c.folder)
            ASSERT_EQ(mkdir(store.Path().c_str(), 0700), 0);
        else if (!c.bytes.empty())
            regtest::WriteFileBytes(store.Path(), c.bytes);
        // Set up before the child starts, so that the child's messages are part of the captured
        // text.
        qtest::DebugOutputCapture stderrText;
        // A process of its own, so that what an earlier case said cannot count for this one.
        int status = qtest::RunInChild([] {
            // Two rounds make 18 calls in one process, enough to show that the message does not
            // come once per call or once per kind of call.
            EveryCall();
            EveryCall();
            return 0;
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::string text = stderrText.Text();
        // The results of the calls do not matter here: a healthy or missing store has only to stay
        // silent, even while the calls create and change it.
        if (!c.reason) {
            EXPECT_EQ(text.find("registry store"), std::string::npos) << text;
            continue;
        }
        // Exactly one line end means one message and nothing else on stderr.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_NE(text.find("the registry store " + store.Path() + " cannot be used: "), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
}

TEST(RegistryFile, ATransactionOfManyCallsCommitsWholeOrLeavesTheStoreAsItWas) {
    regtest::FreshStore store("transaction");
    ASSERT_EQ(PutDword(u"App", u"kept", 1), ERROR_SUCCESS);
    ASSERT_EQ(PutDword(u"App\\Tree\\Leaf", u"v", 2), ERROR_SUCCESS);
    const std::string before = regtest::StoreContent(store.Path());
    // Guards the comparisons below: if the content could not be read and came back empty each
    // time, they would hold without proving anything.
    ASSERT_NE(before, "");
    // A new key and value, an overwrite, a deleted tree.
    auto change = [] {
        // These are ordinary registry calls that are not handed the transaction; they become part
        // of whichever one is open in the process.
        EXPECT_EQ(PutDword(u"App\\New", u"n", 3), ERROR_SUCCESS);
        EXPECT_EQ(PutDword(u"App", u"kept", 4), ERROR_SUCCESS);
        EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"App\\Tree"), ERROR_SUCCESS);
    };
    // The numbers are stored as four little-endian bytes. The length 4 must be given, because a
    // plain C string would end at the first zero byte. App\Tree is missing along with its child
    // Leaf, as the delete takes the whole tree.
    const std::vector<regtest::KeyDump> after = {{u"App", {{u"kept", REG_DWORD, std::string("\4\0\0\0", 4)}}},
                                                 {u"App\\New", {{u"n", REG_DWORD, std::string("\3\0\0\0", 4)}}}};
    {
        qp::RegistryTransaction transaction;
        ASSERT_EQ(transaction.Begin(), ERROR_SUCCESS);
        // Transactions do not nest. The refused Begin leaves the first one running, and the
        // changes below still belong to it.
        qp::RegistryTransaction another;
        EXPECT_EQ(another.Begin(), ERROR_BUSY);
        change();
        // Its own calls see its changes; another connection sees none of them.
        EXPECT_EQ(regtest::DumpTree(HKEY_CURRENT_USER, u"App"), after);
        EXPECT_EQ(regtest::StoreContent(store.Path()), before);
    }
    EXPECT_EQ(regtest::StoreContent(store.Path()), before) << "left without Commit, it takes everything back";

    qp::RegistryTransaction transaction;
    // Begin works again because leaving the block above ended the earlier transaction.
    ASSERT_EQ(transaction.Begin(), ERROR_SUCCESS);
    change();
    EXPECT_EQ(transaction.Commit(), ERROR_SUCCESS);
    EXPECT_EQ(regtest::DumpTree(HKEY_CURRENT_USER, u"App"), after);
    EXPECT_NE(regtest::StoreContent(store.Path()), before);
}

// A child process that holds the store locked until the pipe closes.
class LockHolder {
public:
    explicit LockHolder(const std::string& path) {
        // Two pipes link the processes: through ready the child reports whether it got the lock,
        // and through release_ the parent tells it to let go. The constructor returns only once
        // the report is in, so the lock is held from then on.
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(release_), 0);
        fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            // The child must drop its own copy of the write end. With that open, its read would
            // never see the end of the pipe, and Release would wait for it forever.
            close(release_[1]);
            sqlite3* db = nullptr;
            // Opened without the create flag, so the store file must exist before a holder is
            // made.
            sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
            // EXCLUSIVE takes the lock at once instead of at the first write, so a 'y' means that
            // it is already held.
            int rc = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
            char c = rc == SQLITE_OK ? 'y' : 'n';
            (void)!write(ready[1], &c, 1);
            (void)!read(release_[0], &c, 1);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            _exit(0);
        }
        // Once the parent's copy is closed, a child that dies without reporting makes the read
        // below return 0 instead of blocking.
        close(ready[1]);
        close(release_[0]);
        char c = 0;
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, 'y');
        close(ready[0]);
    }
    void Release() {
        // Makes a second call do nothing, so the destructor can follow an explicit Release without
        // closing the descriptor twice.
        if (pid_ <= 0) return;
        // Closing the last write end ends the child's read; it then rolls back and exits. Waiting
        // for that exit means the lock is gone when Release returns.
        close(release_[1]);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    ~LockHolder() { Release(); }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
};

TEST(RegistryFile, AFileAnotherProcessHoldsLockedFailsTheCallsUntilReleased) {
    regtest::FreshStore store("locked");
    ASSERT_EQ(PutDword(u"App", u"v", 1), ERROR_SUCCESS);
    std::string before = ReadFileBytes(store.Path());
    qtest::ShortenSleeps(5000, 200);  // the wait for the lock, so the test does not idle 5 s per call
    {
        LockHolder holder(store.Path());
        std::vector<LSTATUS> results = EveryCall();
        // Reads fail as well as writes, and with a code of their own, so a busy store is not
        // mistaken for a damaged or missing one.
        for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], ERROR_LOCK_VIOLATION) << "call " << i;
        // Released ahead of the end of the block, so the bytes are compared after the child has
        // rolled back and gone.
        holder.Release();
        EXPECT_EQ(ReadFileBytes(store.Path()), before);
    }
    qtest::ShortenSleeps(0, 0);
    // The process that was refused can write again: the lock failure is not remembered against the
    // store.
    EXPECT_EQ(PutDword(u"App", u"w", 2), ERROR_SUCCESS);
    std::vector<regtest::KeyDump> dump = regtest::DumpTree(HKEY_CURRENT_USER, u"App");
    ASSERT_EQ(dump.size(), 1u);
    EXPECT_EQ(dump[0].values.size(), 2u);
}

TEST(RegistryFile, AReadOnlyFileStillReadsAndRefusesWrites) {
    regtest::FreshStore store("readonly");
    ASSERT_EQ(PutDword(u"App", u"v", 42), ERROR_SUCCESS);
    // The folders must let the other user in; the file stays writable by root alone.
    ASSERT_EQ(chmod(qtest::ScratchDir().c_str(), 0711), 0);
    // Reaching the file takes search permission on each folder above it. The folder stays writable
    // by its owner alone, so another user cannot add files there either.
    ASSERT_EQ(chmod(store.Folder().c_str(), 0755), 0);
    ASSERT_EQ(chmod(store.Path().c_str(), 0444), 0);
    std::string before = ReadFileBytes(store.Path());

    // The child's memory is its own, so a failed gtest check there would not count in the parent;
    // each step returns its own number from 10 to 17 instead. The groups are dropped before the
    // user id, because the right to change them goes with root.
    int status = qtest::RunInChild([] {
        // As root, file modes do not count: become a user they apply to.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                               setresuid(65534, 65534, 65534) != 0))
            return 10;
        if (access(std::getenv("QUILLON_REGISTRY"), W_OK) == 0) return 11;  // the file must be read-only now
        HKEY k = nullptr;
        // Asking for write access does not fail on a read-only file; the refusal comes only with
        // the write itself.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"App", 0, KEY_READ | KEY_SET_VALUE, &k) != ERROR_SUCCESS) return 12;
        DWORD v = 0, type = 0, size = 4;
        if (RegQueryValueExW(k, u"v", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS || v != 42)
            return 13;
        // v holds the 42 just read, so even a write that would change nothing is refused.
        if (RegSetValueExW(k, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) != ERROR_ACCESS_DENIED) return 14;
        if (RegDeleteValueW(k, u"v") != ERROR_ACCESS_DENIED) return 15;
        RegCloseKey(k);
        // An existing key opens through RegCreateKeyExW; a new one cannot be made.
        if (RegCreateKeyExW(HKEY_CURRENT_USER, u"App", 0, nullptr, 0, KEY_READ, nullptr, &k, nullptr) != ERROR_SUCCESS)
            return 16;
        RegCloseKey(k);
        // Read access is all that is asked for, but making a key has to write to the file. No
        // handle comes back, so there is none to close.
        if (RegCreateKeyExW(HKEY_CURRENT_USER, u"New", 0, nullptr, 0, KEY_READ, nullptr, &k, nullptr) !=
            ERROR_ACCESS_DENIED)
            return 17;
        return 0;
    });
    // Done before the checks, since a failing ASSERT returns at once and would leave the scratch
    // folder open to others.
    chmod(qtest::ScratchDir().c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed is numbered in the child";
    EXPECT_EQ(ReadFileBytes(store.Path()), before);
    // The refused writes must not leave a journal behind.
    EXPECT_EQ(FolderEntries(store.Folder()), std::vector<std::string>{"registry.db"});
}

}  // namespace

namespace {

// A name of three digits after the letter: v007, k123.
std::u16string Numbered(char16_t letter, int n) {
    std::u16string s(1, letter);
    for (int d : {n / 100, n / 10 % 10, n % 10}) s += static_cast<char16_t>(u'0' + d);
    return s;
}

// The name at the index of the key's values or sub-keys; "" with the code when there is none.
std::u16string EnumName(HKEY key, bool values, DWORD index, LSTATUS* rc) {
    WCHAR name[64];
    DWORD length = 64;
    *rc = values ? RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr)
                 : RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    return *rc == ERROR_SUCCESS ? std::u16string(name, length) : std::u16string();
}

}  // namespace

TEST(RegistryFile, AnEnumerationGivesTheListAsItIsAtEachCallWhoeverChangesIt) {
    for (bool wal : {false, true}) {
        SCOPED_TRACE(wal ? "write-ahead log" : "rollback journal");
        regtest::FreshStore store(wal ? "listing-wal" : "listing");
        ASSERT_EQ(PutDword(u"Other", u"v", 1), ERROR_SUCCESS);
        if (wal) {
            ASSERT_TRUE(regtest::UseWriteAheadLog(store.Path()));
        }
        constexpr int kItems = 600;  // more than one stretch of what a handle reads at once
        // Rebuilds HKCU\List with v000..v599 in that order and k000..k599 below it.
        auto fill = [] {
            RegDeleteKeyW(HKEY_CURRENT_USER, u"List");
            qp::RegistryTransaction t;
            EXPECT_EQ(t.Begin(), ERROR_SUCCESS);
            HKEY list = nullptr;
            EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"List", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &list, nullptr),
                      ERROR_SUCCESS);
            for (int i = 0; i < kItems; ++i) {
                DWORD n = static_cast<DWORD>(i);
                EXPECT_EQ(RegSetValueExW(list, Numbered(u'v', i).c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&n), 4),
                          ERROR_SUCCESS);
                HKEY sub = nullptr;
                EXPECT_EQ(RegCreateKeyExW(list, Numbered(u'k', i).c_str(), 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr),
                          ERROR_SUCCESS);
                RegCloseKey(sub);
            }
            RegCloseKey(list);
            EXPECT_EQ(t.Commit(), ERROR_SUCCESS);
        };
        auto inChild = [](const std::function<LSTATUS()>& change) {
            return [change] { EXPECT_EQ(qtest::RunInChild([&] { return change() == ERROR_SUCCESS ? 0 : 1; }), 0); };
        };
        auto deleteValue = [](const char16_t* name) {
            return [name] {
                HKEY k = nullptr;
                LSTATUS rc = RegOpenKeyExW(HKEY_CURRENT_USER, u"List", 0, KEY_ALL_ACCESS, &k);
                if (rc == ERROR_SUCCESS) rc = RegDeleteValueW(k, name);
                RegCloseKey(k);
                return rc;
            };
        };
        auto makeKey = [](const char16_t* path) {
            return [path] {
                HKEY k = nullptr;
                LSTATUS rc = RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_READ, nullptr, &k, nullptr);
                RegCloseKey(k);
                return rc;
            };
        };
        struct Case {
            const char* what;
            bool values;  // the values' listing, else the sub-keys'
            // The change, made after the first 300 items were read; with `key`, the listing's own
            // handle, for a change through it.
            std::function<void(HKEY key)> change;
            std::vector<std::u16string> gone, added;  // added: in the place the listing gives them
            int addedAt;
        };
        const std::vector<Case> cases = {
            {"another process deletes a value already read", true,
             [&](HKEY) { inChild(deleteValue(u"v010"))(); }, {u"v010"}, {}, 0},
            {"another process adds a value", true,
             [&](HKEY) { inChild([] { return PutDword(u"List", u"new", 1); })(); }, {}, {u"new"}, kItems},
            {"another handle deletes the next two values", true,
             [&](HKEY) { EXPECT_EQ(deleteValue(u"v300")(), ERROR_SUCCESS); EXPECT_EQ(deleteValue(u"v301")(), ERROR_SUCCESS); },
             {u"v300", u"v301"}, {}, 0},
            {"the listing's own handle deletes the first value", true,
             [&](HKEY key) { EXPECT_EQ(RegDeleteValueW(key, u"v000"), ERROR_SUCCESS); }, {u"v000"}, {}, 0},
            {"another process deletes a sub-key already read", false,
             [&](HKEY) { inChild([] { return RegDeleteKeyW(HKEY_CURRENT_USER, u"List\\k010"); })(); }, {u"k010"}, {}, 0},
            {"another process adds a sub-key that sorts next", false,
             [&](HKEY) { inChild(makeKey(u"List\\K2995"))(); }, {}, {u"K2995"}, 300},
            {"another handle adds a sub-key that sorts first", false,
             [&](HKEY) { EXPECT_EQ(makeKey(u"List\\a")(), ERROR_SUCCESS); }, {}, {u"a"}, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            fill();
            std::vector<std::u16string> expected;
            for (int i = 0; i < kItems; ++i) {
                std::u16string name = Numbered(c.values ? u'v' : u'k', i);
                if (std::find(c.gone.begin(), c.gone.end(), name) == c.gone.end()) expected.push_back(name);
            }
            expected.insert(expected.begin() + c.addedAt, c.added.begin(), c.added.end());

            HKEY key = nullptr;
            ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"List", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
            LSTATUS rc = ERROR_SUCCESS;
            for (DWORD i = 0; i < 300; ++i) ASSERT_EQ(EnumName(key, c.values, i, &rc), Numbered(c.values ? u'v' : u'k', i));
            c.change(key);
            // On from where it stood, then back from the end to the first item.
            for (DWORD i = 300; i < expected.size(); ++i) ASSERT_EQ(EnumName(key, c.values, i, &rc), expected[i]) << i;
            EnumName(key, c.values, static_cast<DWORD>(expected.size()), &rc);
            EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
            for (DWORD i = static_cast<DWORD>(expected.size()); i-- > 0;)
                ASSERT_EQ(EnumName(key, c.values, i, &rc), expected[i]) << i;
            RegCloseKey(key);
        }
    }
}

TEST(RegistryFile, AnEnumerationInsideATransactionThatIsTakenBackForgetsWhatItSaw) {
    regtest::FreshStore store("listing-undone");
    ASSERT_EQ(PutDword(u"List", u"kept", 1), ERROR_SUCCESS);
    HKEY key = nullptr;
    {
        qp::RegistryTransaction t;
        ASSERT_EQ(t.Begin(), ERROR_SUCCESS);
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"List", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
        LSTATUS rc = ERROR_SUCCESS;
        EXPECT_EQ(EnumName(key, true, 0, &rc), u"kept");
        EnumName(key, true, 1, &rc);
        EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
        // Its own change, which the file shows nothing of until the commit.
        DWORD one = 1;
        ASSERT_EQ(RegSetValueExW(key, u"undone", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_SUCCESS);
        EXPECT_EQ(EnumName(key, true, 1, &rc), u"undone");
        EnumName(key, true, 2, &rc);
        EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
    }  // ended without Commit
    LSTATUS rc = ERROR_SUCCESS;
    EnumName(key, true, 1, &rc);
    EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(EnumName(key, true, 0, &rc), u"kept");
    RegCloseKey(key);
}
