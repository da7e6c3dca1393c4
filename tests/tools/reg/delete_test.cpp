// quillon-reg delete: a value, all values or the tree, the question on a terminal, and a
// delete ended by a signal.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "platform/wince.h"
#include "platform/wince/tools.h"
#include "tests/platform/linux/registry/store_fixture.h"
#include "tests/support/pty.h"
#include "tests/support/test_env.h"
#include "tests/tools/reg/reg_run.h"

namespace {

using namespace regtool;
using regtest::Bytes;
using regtest::KeyDump;
using regtest::TextBytes;

TEST_F(QuillonReg, DeleteTakesAValueAllValuesOrTheTree) {
    Set(HKEY_CURRENT_USER, u"D", u"a", REG_DWORD, Dword(1));
    Set(HKEY_CURRENT_USER, u"D", u"b", REG_DWORD, Dword(2));
    Set(HKEY_CURRENT_USER, u"D", u"", REG_SZ, TextBytes(u"d"));
    Set(HKEY_CURRENT_USER, u"D\\Sub", u"c", REG_DWORD, Dword(3));

    // Without /f nothing happens when there is no terminal to ask on.
    std::vector<KeyDump> before = regtest::DumpTree(HKEY_CURRENT_USER, u"D");
    ExpectFailure(RunReg({"delete", "HKCU\\D"}), "/f");
    ExpectFailure(RunReg({"delete", "HKCU\\D", "/v", "a"}), "/f");
    ExpectFailure(RunReg({"delete", "HKCU\\D", "/va"}), "/f");
    EXPECT_EQ(regtest::DumpTree(HKEY_CURRENT_USER, u"D"), before);

    EXPECT_EQ(RunReg({"delete", "HKCU\\D", "/v", "A", "/f"}).out, kDone);
    EXPECT_EQ(RunReg({"delete", "HKCU\\D", "/ve", "/f"}).out, kDone);
    std::vector<KeyDump> dump = regtest::DumpTree(HKEY_CURRENT_USER, u"D");
    ASSERT_EQ(dump.size(), 2u);
    ASSERT_EQ(dump[0].values.size(), 1u);
    EXPECT_EQ(dump[0].values[0].name, u"b");
    ExpectFailure(RunReg({"delete", "HKCU\\D", "/v", "a", "/f"}), "unable to find");

    EXPECT_EQ(RunReg({"delete", "HKCU\\D", "/va", "/f"}).code, 0);
    dump = regtest::DumpTree(HKEY_CURRENT_USER, u"D");
    ASSERT_EQ(dump.size(), 2u);
    EXPECT_TRUE(dump[0].values.empty());
    EXPECT_EQ(dump[1].values.size(), 1u) << "/va leaves the sub-keys";

    EXPECT_EQ(RunReg({"delete", "HKCU\\D", "/f"}).code, 0);
    EXPECT_TRUE(regtest::DumpTree(HKEY_CURRENT_USER, u"D").empty());
    ExpectFailure(RunReg({"delete", "HKCU\\D", "/f"}), "unable to find");
    ExpectFailure(RunReg({"delete", "HKCU", "/f"}), "root");
    ExpectFailure(RunReg({"delete", "HKCU\\D", "/v", "a", "/va"}), "exclude");
}

TEST_F(QuillonReg, OnATerminalItAsksAndFollowsTheAnswer) {
    Set(HKEY_CURRENT_USER, u"Ask", u"v", REG_DWORD, Dword(1));
    struct Case {
        std::string answer;
        int code;
        bool deleted;
    } cases[] = {{"n\n", 1, false}, {"maybe\nNO\n", 1, false}, {"yes\n", 0, true}};
    for (const Case& c : cases) {
        qtest::PtyPair terminal;
        terminal.Send(c.answer);
        Result r = RunReg({"delete", "HKCU\\Ask", "/v", "v"}, terminal.SlavePath());
        EXPECT_EQ(r.code, c.code) << c.answer;
        EXPECT_NE(r.err.find("Delete the registry value v (Yes/No)? "), std::string::npos) << r.err;
        DWORD type = 0, size = 0;
        HKEY k = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Ask", 0, KEY_QUERY_VALUE, &k), ERROR_SUCCESS);
        EXPECT_EQ(RegQueryValueExW(k, u"v", nullptr, &type, nullptr, &size) == ERROR_FILE_NOT_FOUND, c.deleted);
        RegCloseKey(k);
    }
}

// The commands that make many changes at once (a tree of keys, all values of a key).
TEST_F(QuillonReg, ADeleteEndedBySignalAtAnyMomentLeavesTheKeysAsTheyWere) {
    std::string file = store_.Folder() + "/many.reg";
    regtest::WriteFileBytes(file, kRegHeader + ManyValues("Values", 1, 600) + ManyValues("Key", 20, 50));
    ASSERT_EQ(RunReg({"import", file}).code, 0);
    struct Case {
        std::vector<std::string> args;
        bool mustCatchOne;  // one statement of SQL: a signal seldom comes before it is done
    } cases[] = {
        {{"delete", "HKCU\\Bulk\\Values0", "/va", "/f"}, true},
        {{"delete", "HKCU\\Bulk", "/f"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        std::vector<int> untouched;
        SignalWhileWriting(store_.Path(), c.args, {SIGKILL, SIGTERM}, &untouched);
        if (HasFatalFailure()) return;
        if (c.mustCatchOne) {
            EXPECT_GT(untouched[0] + untouched[1], 0) << "no signal came while the delete was writing";
        }
    }
}

}  // namespace
