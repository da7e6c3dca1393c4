// quillon-reg query: keys and values printed the way the Windows tool prints them, and a
// walk of a deep chain of keys, listed and exported in little memory.
#include <gtest/gtest.h>

#include <algorithm>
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

TEST_F(QuillonReg, QueryPrintsKeysAndValuesTheWayRegDoes) {
    Set(HKEY_CURRENT_USER, u"App", u"baudrate", REG_DWORD, Dword(57600));
    Set(HKEY_CURRENT_USER, u"App", u"keytab", REG_BINARY, std::string("\x01\xab\x00", 3));
    Set(HKEY_CURRENT_USER, u"App", u"ports", REG_MULTI_SZ, TextBytes(std::u16string(u"COM1:\0COM2:\0", 12)));
    Set(HKEY_CURRENT_USER, u"App", u"", REG_SZ, TextBytes(u"unnamed"));
    Set(HKEY_CURRENT_USER, u"App", u"empty", REG_SZ, "");
    Set(HKEY_CURRENT_USER, u"App", u"odd", 0x1234, "\x7f");
    Set(HKEY_CURRENT_USER, u"App\\Sub", u"\u00e9t\u00e9", REG_EXPAND_SZ, TextBytes(u"%HOME%"));
    Set(HKEY_CURRENT_USER, u"App\\Another", u"q", REG_QWORD, std::string("\x01\0\0\0\0\0\0\x80", 8));

    Result r = RunReg({"query", "HKCU\\App"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "HKEY_CURRENT_USER\\App\n"
              "    baudrate    REG_DWORD    0xe100\n"
              "    keytab    REG_BINARY    01AB00\n"
              "    ports    REG_MULTI_SZ    COM1:\\0COM2:\n"
              "    (Default)    REG_SZ    unnamed\n"
              "    empty    REG_SZ    \n"
              "    odd    0x1234    7F\n"
              "\n"
              "HKEY_CURRENT_USER\\App\\Another\n"
              "HKEY_CURRENT_USER\\App\\Sub\n");
    EXPECT_EQ(r.err, "");

    r = RunReg({"QUERY", "hkey_current_user\\app\\", "/S"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\n\nHKEY_CURRENT_USER\\app\\Another\n    q    REG_QWORD    0x8000000000000001\n\n"
                         "HKEY_CURRENT_USER\\app\\Sub\n    \xc3\xa9t\xc3\xa9    REG_EXPAND_SZ    %HOME%\n"),
              std::string::npos)
        << r.out;

    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"query", "HKCU\\App", "/v", "BAUDRATE"}, "HKEY_CURRENT_USER\\App\n    baudrate    REG_DWORD    0xe100\n"},
        {{"query", "HKCU\\App", "/ve"}, "HKEY_CURRENT_USER\\App\n    (Default)    REG_SZ    unnamed\n"},
        {{"query", "HKCU\\App\\Sub", "/ve"}, "HKEY_CURRENT_USER\\App\\Sub\n    (Default)    REG_SZ    (value not set)\n"},
        {{"query", "HKCU\\App", "/v", "q", "/s"}, "HKEY_CURRENT_USER\\App\\Another\n    q    REG_QWORD    0x8000000000000001\n"},
    };
    for (const Case& c : cases) {
        r = RunReg(c.args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    ExpectFailure(RunReg({"query", "HKCU\\Missing"}), "unable to find");
    ExpectFailure(RunReg({"query", "HKCU\\App", "/v", "nope"}), "unable to find");
    ExpectFailure(RunReg({"query", "HKCR\\App"}), "HKEY_LOCAL_MACHINE");
    ExpectFailure(RunReg({"query", "HKCU\\App", "/x"}), "/x");
    ExpectFailure(RunReg({"query", "HKCU\\App", "/v"}), "needs a value");
    ExpectFailure(RunReg({"frobnicate"}), "frobnicate");
}

// The index of the first byte where the two differ (the shorter's size when one begins the other).
size_t FirstDifference(const std::string& a, const std::string& b) {
    return static_cast<size_t>(std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first -
                               a.begin());
}

// A walk holds one open key per level and the current path, not the tree: a chain of 4000 keys,
// whose paths add up to 16 MB, lists and exports in full within 64 MiB of address space (a walk
// that kept every key's path needs hundreds of megabytes here). Sanitizers reserve far more
// address space than that, so under them only the output is checked.
TEST_F(QuillonReg, ADeepChainIsListedAndExportedInFullInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const Limits limit;
#else
    const Limits limit = {64 << 20};
#endif
    constexpr int kDepth = 4000;
    std::u16string sub;
    for (int i = 0; i < kDepth; ++i) sub += i ? u"\\k" : u"k";
    Set(HKEY_LOCAL_MACHINE, sub, u"v", REG_SZ, TextBytes(u"bottom"));

    std::string listing;
    std::u16string regText = u"Windows Registry Editor Version 5.00\r\n";
    std::u16string path = u"HKEY_LOCAL_MACHINE";
    for (int depth = 0; depth <= kDepth; ++depth) {
        if (depth) path += u"\\k";
        listing += (depth ? "\n" : "") + regtest::Utf8(path) + "\n";
        regText += u"\r\n[" + path + u"]\r\n";
    }
    listing += "    v    REG_SZ    bottom\n";
    regText += u"\"v\"=\"bottom\"\r\n\r\n";
    std::string regFile = "\xFF\xFE" + std::string(reinterpret_cast<const char*>(regText.data()), regText.size() * 2);

    Result r = RunReg({"query", "HKLM", "/s"}, "/dev/null", limit);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == listing) << "output of " << r.out.size() << " bytes, not " << listing.size()
                                  << ", first different at " << FirstDifference(r.out, listing);

    std::string file = store_.Folder() + "/deep.reg";
    r = RunReg({"export", "HKLM", file}, "/dev/null", limit);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, kDone);
    std::string bytes = regtest::ReadFileBytes(file);
    EXPECT_TRUE(bytes == regFile) << "file of " << bytes.size() << " bytes, not " << regFile.size()
                                  << ", first different at " << FirstDifference(bytes, regFile);
}

}  // namespace
