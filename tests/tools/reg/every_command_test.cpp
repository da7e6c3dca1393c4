// What every quillon-reg command shares: key paths, the store's name limit, a store file with
// no room, an unusable store, and the help.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/wince.h"
#include "platform/wince/tools.h"
#include "tests/platform/linux/registry/store_fixture.h"
#include "tests/platform/linux/registry/store_locker.h"
#include "tests/tools/reg/reg_run.h"

namespace {

using namespace regtool;
using regtest::Bytes;
using regtest::KeyDump;
using regtest::TextBytes;

// An import of a file that sets a value of the key.
std::vector<std::string> ImportOf(const std::string& key, const std::string& folder) {
    std::string file = folder + "/key.reg";
    regtest::WriteFileBytes(file, "Windows Registry Editor Version 5.00\n\n[" + key + "]\n\"v\"=\"1\"\n");
    return {"import", file};
}

// Every command on the key path, the ones that delete last.
std::vector<std::vector<std::string>> EveryCommandOn(const std::string& key, const std::string& folder) {
    return {{"query", key},
            {"query", key, "/s"},
            {"export", key, folder + "/out.reg", "/y"},
            ImportOf(key, folder),
            {"add", key, "/f"},
            {"add", key, "/v", "v", "/d", "1", "/f"},
            {"delete", key, "/v", "v", "/f"},
            {"delete", key, "/f"}};
}

std::string ImportError(const std::string& folder, int line, const std::string& message) {
    return "ERROR: " + folder + "/key.reg line " + std::to_string(line) + ": " + message;
}

TEST_F(QuillonReg, EveryCommandTakesAKeyPathTheSameWay) {
    Set(HKEY_CURRENT_USER, u"T", u"v", REG_DWORD, Dword(1));
    Set(HKEY_CURRENT_USER, u"T\\x", u"v", REG_DWORD, Dword(1));
    std::vector<KeyDump> before = regtest::DumpTree(HKEY_CURRENT_USER, u"");
    // An empty name anywhere, also at the end: HKCU\T\\ is not HKCU\T, whatever the command.
    for (const char* key : {"HKCU\\T\\\\", "HKCU\\T\\\\x", "HKCU\\\\T", "HKCU\\\\"}) {
        std::string refusal = "Invalid key name: " + std::string(key) + " (an empty key name between two backslashes)";
        for (const std::vector<std::string>& args : EveryCommandOn(key, store_.Folder())) {
            SCOPED_TRACE(args[0] + " " + key);
            Result r = RunReg(args);
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, args[0] == "import" ? ImportError(store_.Folder(), 3, refusal + ". Nothing was imported.\n")
                                                 : "ERROR: " + refusal + "\n");
        }
    }
    EXPECT_EQ(regtest::DumpTree(HKEY_CURRENT_USER, u""), before);
    // One closing backslash is the key itself, in every command.
    for (const std::vector<std::string>& args : EveryCommandOn("HKCU\\T\\x\\", store_.Folder())) {
        SCOPED_TRACE(args[0]);
        Result r = RunReg(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    EXPECT_TRUE(regtest::DumpTree(HKEY_CURRENT_USER, u"T\\x").empty()) << "the last command deleted it";
}

TEST_F(QuillonReg, ANameOverTheStoresLimitIsRefusedNamingTheLimit) {
    const std::string longValue(20000, 'v'), longKey(300, 'k');
    const std::string valueTooLong =
        "The value name \"vvvvvvvvvvvvvvvv...\" is 20000 characters long; a value name has at most 16383 characters.";
    const std::string keyTooLong =
        "The key name \"kkkkkkkkkkkkkkkk...\" is 300 characters long; a key name has at most 255 characters.";
    Set(HKEY_CURRENT_USER, u"T", u"v", REG_DWORD, Dword(1));
    std::vector<KeyDump> before = regtest::DumpTree(HKEY_CURRENT_USER, u"");
    std::string valueFile = store_.Folder() + "/value.reg";
    regtest::WriteFileBytes(valueFile, "Windows Registry Editor Version 5.00\n\n[HKCU\\T]\n\"" + longValue + "\"=\"1\"\n");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"add", "HKCU\\T", "/v", longValue, "/d", "1"}, "ERROR: " + valueTooLong + "\n"},
        {{"query", "HKCU\\T", "/v", longValue}, "ERROR: " + valueTooLong + "\n"},
        {{"delete", "HKCU\\T", "/v", longValue, "/f"}, "ERROR: " + valueTooLong + "\n"},
        {{"import", valueFile}, "ERROR: " + valueFile + " line 4: " + valueTooLong + " Nothing was imported.\n"},
        {{"add", "HKCU\\T\\" + longKey}, "ERROR: " + keyTooLong + "\n"},
        {{"query", "HKCU\\" + longKey + "\\T"}, "ERROR: " + keyTooLong + "\n"},
        {{"delete", "HKCU\\T\\" + longKey, "/f"}, "ERROR: " + keyTooLong + "\n"},
        {{"export", "HKCU\\" + longKey, store_.Folder() + "/out.reg"}, "ERROR: " + keyTooLong + "\n"},
        {ImportOf("HKCU\\T\\" + longKey, store_.Folder()),
         ImportError(store_.Folder(), 3, keyTooLong + " Nothing was imported.\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1].substr(0, 40));
        Result r = RunReg(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(regtest::DumpTree(HKEY_CURRENT_USER, u""), before);
    // The limits themselves are names the store takes.
    EXPECT_EQ(RunReg({"add", "HKCU\\T", "/v", std::string(16383, 'v'), "/d", "1"}).code, 0);
    EXPECT_EQ(RunReg({"add", "HKCU\\T\\" + std::string(255, 'k')}).code, 0);
}

// A store file that cannot grow (a full disk, a quota, here a real file-size limit, whose
// SIGXFSZ must not end the command unheard) fails a change partway, at a moment that depends
// on how much room there is: each time one line says so and the store is exactly as before,
// ids and write times included. Free pages left by a deleted value take the first writes, so that a
// command that wrote one piece at a time would have written some of them.
TEST_F(QuillonReg, AChangeTheStoreFileHasNoRoomForLeavesItExactlyAsItWas) {
    FillTrickyStore();
    Set(HKEY_CURRENT_USER, u"Keep", u"first", REG_DWORD, Dword(1));
    Set(HKEY_CURRENT_USER, u"Room", u"r", REG_BINARY, std::string(128 * 1024, 'r'));
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Room"), ERROR_SUCCESS);
    std::string file = store_.Folder() + "/many.reg";
    regtest::WriteFileBytes(file, kRegHeader + ManyValues("Key", 30, 100) + "\r\n[HKCU\\Keep]\r\n\"first\"=dword:2\r\n");
    const std::vector<std::string> import = {"import", file};
    // A new path whose keys fit in the file as it is, and a value that does not.
    const std::vector<std::string> add = {"add", "HKCU\\New\\Path", "/v", "big", "/d", std::string(100000, 'x')};
    const off_t size = FileSize(store_.Path());
    off_t importNeeds = 0, addNeeds = 0;
    AfterARunOnACopy(store_.Path(), import, &importNeeds);
    AfterARunOnACopy(store_.Path(), add, &addNeeds);
    ASSERT_GT(importNeeds, size);
    ASSERT_GT(addNeeds, size);
    const std::string before = regtest::StoreContent(store_.Path());
    struct Case {
        const std::vector<std::string>* args;
        off_t room;  // how far the file may grow
    } cases[] = {
        {&import, size},
        {&import, size + (importNeeds - size) / 4},
        {&import, size + (importNeeds - size) / 2},
        {&import, importNeeds - 4096},
        {&add, size},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((*c.args)[0] + " with room for " + std::to_string(c.room) + " bytes");
        Limits limits;
        limits.fileSize = static_cast<rlim_t>(c.room);
        Result r = RunReg(*c.args, "/dev/null", limits);
        ExpectFailure(r, c.args == &import ? " Nothing was imported.\n" : "");
        EXPECT_NE(r.err.find("There is no room for the registry store " + store_.Path() + " to grow"), std::string::npos)
            << r.err;
        EXPECT_EQ(regtest::StoreContent(store_.Path()), before);
    }
}

// Another process that holds the store locked longer than a command waits for it: the store
// is in use, not damaged. The command says so in one line and changes nothing, and once the
// lock is gone the same command works.
TEST_F(QuillonReg, AStoreLockedLongerThanACommandWaitsIsInUseNotDamaged) {
    Set(HKEY_CURRENT_USER, u"T", u"v", REG_DWORD, Dword(1));
    const std::string before = regtest::StoreContent(store_.Path());
    ASSERT_NE(before, "");
    const std::vector<std::vector<std::string>> commands = {{"query", "HKCU\\T"},
                                                            {"add", "HKCU\\T", "/v", "w", "/d", "1", "/f"}};
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0]);
        regtest::StoreLocker locker(store_.Path());
        ASSERT_TRUE(locker.Holding());
        Result r = RunReg(args);
        ExpectFailure(r, "ERROR: The registry store " + store_.Path() +
                             " is in use: another process has held it locked for more than 5 s; it is not damaged");
        EXPECT_EQ(r.err.find("cannot be used"), std::string::npos) << r.err;
        locker.Release();
        EXPECT_EQ(regtest::StoreContent(store_.Path()), before);
    }
    for (const auto& args : commands) EXPECT_EQ(RunReg(args).code, 0) << args[0];
}

// Runs the SQL on the database file, made if need be.
void RunSql(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Whatever the command, a store that cannot be used gives one error line that names the file
// and what is wrong with it, and the file stays as it was.
TEST_F(QuillonReg, EveryCommandNamesAnUnusableStoreAndWhyInOneLine) {
    const std::string path = store_.Path();
    const std::string garbage = regtest::GarbageBytes();
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* reason;
    } cases[] = {
        {"garbage bytes", [&] { regtest::WriteFileBytes(path, garbage); }, "file is not a database"},
        {"a folder in place of the file", [&] { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }, "it is a folder, not a file"},
        {"another program's database", [&] { RunSql(path, "CREATE TABLE notes(text)"); },
         "it is another program's SQLite database, not a registry store"},
        {"a store of a newer format",
         [&] {
             Set(HKEY_CURRENT_USER, u"T", u"v", REG_DWORD, Dword(1));
             RunSql(path, "PRAGMA user_version = 2");
         },
         "it is a registry store of format 2"},
    };
    const std::string reg = store_.Folder() + "/in.reg";
    regtest::WriteFileBytes(reg, "Windows Registry Editor Version 5.00\n\n[HKCU\\T]\n\"v\"=\"1\"\n");
    const std::vector<std::vector<std::string>> commands = {{"query", "HKCU\\T"},
                                                            {"query", "HKLM", "/s"},
                                                            {"add", "HKCU\\T", "/v", "w", "/d", "1", "/f"},
                                                            {"delete", "HKCU\\T", "/f"},
                                                            {"export", "HKCU", store_.Folder() + "/out.reg", "/y"},
                                                            {"import", reg}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rmdir(path.c_str());
        unlink(path.c_str());
        c.make();
        const std::string bytes = regtest::ReadFileBytes(path);
        for (const std::vector<std::string>& args : commands) {
            SCOPED_TRACE(args[0]);
            ExpectFailure(RunReg(args), "The registry store " + path + " cannot be used: " + c.reason);
        }
        EXPECT_EQ(regtest::ReadFileBytes(path), bytes) << "the store was written to";
    }
    rmdir(path.c_str());
    unlink(path.c_str());
}

TEST_F(QuillonReg, HelpSaysWhereTheStoreIs) {
    Result r = RunReg({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("sudo quillon-reg` edits root's store"), std::string::npos);
    EXPECT_NE(r.out.find(store_.Path()), std::string::npos);
    EXPECT_NE(r.out.find("query  KEY [/v NAME | /ve] [/s]"), std::string::npos);
    EXPECT_NE(r.out.find("Without /d a number is 0 and any other value empty."), std::string::npos);
    EXPECT_EQ(RunReg({"query", "/?"}).code, 0);
    ExpectFailure(RunReg({}), "command");
}

}  // namespace
