// quillon-reg import: deletions and new keys, malformed files and names the store refuses,
// which change nothing, and an import ended by a signal.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "platform/wince.h"
#include "platform/wince/tools.h"
#include "tests/platform/linux/registry/store_fixture.h"
#include "tests/tools/reg/reg_run.h"

namespace {

using namespace regtool;
using regtest::Bytes;
using regtest::KeyDump;
using regtest::TextBytes;

TEST_F(QuillonReg, ImportAppliesDeletionsAndCreatesKeys) {
    Set(HKEY_CURRENT_USER, u"Old\\Tree", u"v", REG_DWORD, Dword(1));
    Set(HKEY_CURRENT_USER, u"Keep", u"gone", REG_DWORD, Dword(1));
    Set(HKEY_CURRENT_USER, u"Keep", u"stays", REG_DWORD, Dword(2));
    std::string file = store_.Folder() + "/changes.reg";
    regtest::WriteFileBytes(file,
                            "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n"
                            "\n"
                            "; a comment\n"
                            "[-HKEY_CURRENT_USER\\Old]\n"
                            "[-HKCU\\Never\\There]\n"
                            "[HKEY_CURRENT_USER\\Keep]\n"
                            "\"gone\"=-\n"
                            "\"absent\"=-\n"
                            "\"stays\" = dword:2A\n"
                            "[HKCU\\New\\Deep]\n"
                            "@=\"\xe2\x82\xac\"\n"
                            "\"bin\"=hex:01, 02 ,\\\n"
                            "   03\n"
                            "\"empty\"=hex(0):\n");
    Result r = RunReg({"import", file});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(regtest::DumpTree(HKEY_CURRENT_USER, u"Old").empty());
    std::vector<KeyDump> keep = regtest::DumpTree(HKEY_CURRENT_USER, u"Keep");
    ASSERT_EQ(keep.size(), 1u);
    EXPECT_EQ(keep[0].values, (std::vector<regtest::Value>{{u"stays", REG_DWORD, Dword(42)}}));
    std::vector<KeyDump> made = regtest::DumpTree(HKEY_CURRENT_USER, u"New\\Deep");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].values, (std::vector<regtest::Value>{{u"", REG_SZ, TextBytes(u"\u20ac")},
                                                           {u"bin", REG_BINARY, "\x01\x02\x03"},
                                                           {u"empty", REG_NONE, ""}}));
}

TEST_F(QuillonReg, AMalformedFileChangesNothingAndNamesTheLine) {
    FillTrickyStore();
    const std::string header = "Windows Registry Editor Version 5.00\r\n\r\n";
    // Each file starts with changes that would apply, so that a partial import would show.
    const std::string good = "[HKEY_CURRENT_USER\\Imported]\r\n\"a\"=\"1\"\r\n[-HKLM\\SOFTWARE\\Orvane]\r\n";
    struct Case {
        std::string body;
        int line;
    } cases[] = {
        {"REGEDIT4\r\n" + good, 1},
        {header + "\"early\"=\"value\"\r\n", 3},
        {header + good + "[HKCU\\X]\r\n\"n\"=dword:12345678 9\r\n", 7},
        {header + good + "[HKCU\\X]\r\n\"n\"=dword:\r\n", 7},
        {header + good + "[HKCU\\X]\r\n\"unclosed=\"x\"\r\n", 7},
        {header + good + "[HKCU\\X]\r\n\"n\"=\"bad \\q escape\"\r\n", 7},
        {header + good + "[HKCU\\X]\r\n\"n\"=hex:01,02,\\\r\n  03,4g\r\n", 8},
        {header + good + "[HKCU\\X]\r\n\"n\"=hex:01,\r\n", 7},
        {header + good + "[HKCU\\X]\r\n\"n\"=hex(7:00\r\n", 7},
        {header + good + "[HKCU\\X]\r\n\"n\"=hex:01,\\\r\n", 8},  // the empty line after it
        {header + good + "[HKCU\\X]\r\n\"n\"=text\r\n", 7},
        {header + good + "[HKCU\\X]\r\n\"n\"\r\n", 7},
        {header + good + "[HKCR\\X]\r\n", 6},
        {header + good + "[HKCU\\X\r\n", 6},
        {header + good + "[-HKCU]\r\n", 6},
        {header + good + "junk\r\n", 6},
        {header + good + "[-HKCU\\X]\r\n\"v\"=\"after a deletion\"\r\n", 7},
        {header + good + "[HKCU\\X]\r\n\"v\"=\"bad \xff byte\"\r\n", 7},
    };
    std::string storeBefore = regtest::ReadFileBytes(store_.Path());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        std::string file = store_.Folder() + "/bad" + std::to_string(++n) + ".reg";
        regtest::WriteFileBytes(file, c.body);
        Result r = RunReg({"import", file});
        ExpectFailure(r, file + " line " + std::to_string(c.line) + ":");
        EXPECT_EQ(regtest::ReadFileBytes(store_.Path()), storeBefore);
    }
    // UTF-16 that breaks off in the middle of a character.
    std::u16string text = u"Windows Registry Editor Version 5.00\r\n\r\n[HKCU\\X]\r\n";
    std::string odd = "\xFF\xFE" + std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2) + "\x41";
    std::string file = store_.Folder() + "/odd.reg";
    regtest::WriteFileBytes(file, odd);
    ExpectFailure(RunReg({"import", file}), "line 4:");
    EXPECT_EQ(regtest::ReadFileBytes(store_.Path()), storeBefore);
    ExpectFailure(RunReg({"import", store_.Folder() + "/no-such.reg"}), "no-such.reg");
}

// Names the syntax allows but the store does not take: found before anything changes, so the
// store keeps even the ids and write times of its keys.
TEST_F(QuillonReg, AnImportWithANameTheStoreRefusesChangesNothing) {
    FillTrickyStore();
    Set(HKEY_CURRENT_USER, u"Keep", u"first", REG_DWORD, Dword(1));
    Set(HKEY_CURRENT_USER, u"Keep", u"second", REG_DWORD, Dword(2));
    const std::string before = regtest::StoreContent(store_.Path());
    ASSERT_NE(before, "");
    // Changes of every kind first, so that a partial import, or one taken back step by step,
    // would show.
    const std::string changes = "Windows Registry Editor Version 5.00\n\n"
                                "[HKCU\\New\\Key]\n\"a\"=\"1\"\n"
                                "[HKCU\\Keep]\n\"first\"=dword:00000009\n\"second\"=-\n\"third\"=\"3\"\n"
                                "[-HKLM\\SOFTWARE\\Orvane]\n";
    const std::string k256(256, 'k');
    struct Case {
        std::string tail;
        std::string mentions;
    } cases[] = {
        {"[HKCU\\" + k256 + "]\n", "line 10: The key name"},
        {"[HKCU\\Keep\\" + std::string(255, 'k') + "\\" + k256 + "\\x]\n", "line 10: The key name"},
        {"[-HKCU\\Keep\\" + k256 + "]\n", "line 10: The key name"},
        {"[HKCU\\New\\\\Key]\n", "line 10: Invalid key name"},
        {"[HKCU\\\\New]\n", "line 10: Invalid key name"},
        {"[HKCU\\Keep]\n\"" + std::string(16384, 'v') + "\"=dword:1\n", "line 11: The value name"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail.substr(0, 40));
        std::string file = store_.Folder() + "/refused" + std::to_string(++n) + ".reg";
        regtest::WriteFileBytes(file, changes + c.tail);
        Result r = RunReg({"import", file});
        ExpectFailure(r, file + " " + c.mentions);
        EXPECT_NE(r.err.find(" Nothing was imported.\n"), std::string::npos) << r.err;
        EXPECT_EQ(regtest::StoreContent(store_.Path()), before);
    }
    // The good part alone goes in.
    std::string file = store_.Folder() + "/good.reg";
    regtest::WriteFileBytes(file, changes);
    EXPECT_EQ(RunReg({"import", file}).code, 0);
    EXPECT_NE(regtest::StoreContent(store_.Path()), before);
}

// The registry calls end a name at its first NUL: a name with one inside would reach another
// key or value (the settings, or all of HKLM\SOFTWARE). Such a line is refused, in UTF-8 and
// UTF-16 files alike, before anything changes.
TEST_F(QuillonReg, AnImportWithANulInsideANameChangesNothing) {
    const std::u16string settings = u"SOFTWARE\\Orvane\\Tamblor";
    Set(HKEY_LOCAL_MACHINE, settings, u"comport", REG_SZ, TextBytes(u"COM3:"));
    Set(HKEY_LOCAL_MACHINE, settings, u"baudrate", REG_DWORD, Dword(19200));
    Set(HKEY_LOCAL_MACHINE, settings, u"", REG_SZ, TextBytes(u"unnamed"));
    Set(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Unrelated", u"v", REG_DWORD, Dword(7));
    const std::string before = regtest::StoreContent(store_.Path());
    ASSERT_NE(before, "");
    const std::string nul(1, '\0');
    // A change that would apply comes first, so that a partial import would show.
    const std::string head = "Windows Registry Editor Version 5.00\r\n\r\n[HKCU\\Imported]\r\n\"a\"=\"1\"\r\n";
    const std::string tamblor = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\Tamblor]\r\n";
    struct Case {
        std::string tail;
        int line;
        const char* mentions;
    } cases[] = {
        {"[-HKEY_LOCAL_MACHINE\\SOFTWARE" + nul + "\\Scratch]\r\n", 5, "The key name \"SOFTWARE<NUL>\\Scratch\""},
        {"[-HKLM\\SOFTWARE\\Orvane\\Tamblor\\" + nul + "x]\r\n", 5, "The key name \"SOFTWARE\\Orvane\\Tamblor\\<NUL>x\""},
        {"[HKLM\\SOFTWARE" + nul + "]\r\n\"v\"=\"x\"\r\n", 5, "The key name"},
        {tamblor + "\"comport" + nul + "old\"=-\r\n", 6, "The value name \"comport<NUL>old\""},
        {tamblor + "\"baudrate" + nul + "x\"=dword:1\r\n", 6, "The value name \"baudrate<NUL>x\""},
        {tamblor + "\"" + nul + "\"=\"overwritten\"\r\n", 6, "The value name \"<NUL>\""},
    };
    for (bool utf16 : {false, true}) {
        int n = 0;
        for (const Case& c : cases) {
            std::string text = head + c.tail;
            std::string bytes = text;
            if (utf16) {
                bytes = "\xFF\xFE";
                for (char ch : text) bytes += std::string{ch, '\0'};
            }
            std::string file = store_.Folder() + "/nul" + std::to_string(++n) + (utf16 ? "-utf16" : "-utf8") + ".reg";
            SCOPED_TRACE(file);
            regtest::WriteFileBytes(file, bytes);
            Result r = RunReg({"import", file});
            ExpectFailure(r, file + " line " + std::to_string(c.line) + ": " + c.mentions);
            EXPECT_NE(r.err.find(" Nothing was imported.\n"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find('\0'), std::string::npos) << "the NUL is shown, not written";
            EXPECT_EQ(regtest::StoreContent(store_.Path()), before);
        }
    }
}

TEST_F(QuillonReg, AnImportEndedBySignalAtAnyMomentLeavesTheStoreAsItWas) {
    FillTrickyStore();
    Set(HKEY_CURRENT_USER, u"Keep", u"first", REG_DWORD, Dword(1));
    std::string file = store_.Folder() + "/many.reg";
    regtest::WriteFileBytes(file, kRegHeader + ManyValues("Key", 30, 100) +
                                      "\r\n[HKCU\\Keep]\r\n\"first\"=dword:2\r\n[-HKLM\\SOFTWARE\\Orvane\\Tamblor]\r\n");
    std::vector<int> signals = {SIGKILL, SIGTERM, SIGINT, SIGHUP};
    std::vector<int> untouched;
    SignalWhileWriting(store_.Path(), {"import", file}, signals, &untouched);
    for (size_t i = 0; i < signals.size(); ++i)
        EXPECT_GT(untouched[i], 0) << "signal " << signals[i] << " never came while the import was writing";
}

}  // namespace
