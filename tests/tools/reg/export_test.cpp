// quillon-reg export: the round trip through an import, what it writes to and through, and an
// export that fails partway.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/wince.h"
#include "platform/wince/tools.h"
#include "tests/platform/linux/registry/store_fixture.h"
#include "tests/support/test_env.h"
#include "tests/tools/reg/reg_run.h"

namespace {

using namespace regtool;
using regtest::Bytes;
using regtest::KeyDump;
using regtest::TextBytes;

TEST_F(QuillonReg, ExportThenImportIntoAnEmptyStoreGivesTheSameBytes) {
    FillTrickyStore();
    std::vector<KeyDump> original = regtest::DumpTree(HKEY_LOCAL_MACHINE, u"SOFTWARE");
    std::string file = store_.Folder() + "/settings.reg";
    Result r = RunReg({"export", "HKLM\\SOFTWARE", file});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, kDone);

    std::string bytes = regtest::ReadFileBytes(file);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    std::u16string text(reinterpret_cast<const char16_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    EXPECT_EQ(text.rfind(u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n", 0), 0u);
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == u'\n') {
            ASSERT_EQ(text[i - 1], u'\r') << "a bare line feed at " << i;
        }
    EXPECT_NE(text.find(u"\"baudrate\"=dword:0000e100\r\n"), std::u16string::npos);
    EXPECT_NE(text.find(u"@=\"with \\\"quotes\\\" and \\\\\"\r\n"), std::u16string::npos);
    EXPECT_NE(text.find(u"\"keytab\"=hex:00,01,02,"), std::u16string::npos);
    EXPECT_NE(text.find(u",\\\r\n  "), std::u16string::npos) << "long hex data is continued on the next line";
    EXPECT_NE(text.find(u"\"odd type\"=hex(abcdef01):78,79,7a\r\n"), std::u16string::npos);
    for (size_t start = 0, end; (end = text.find(u"\r\n", start)) != std::u16string::npos; start = end + 2)
        EXPECT_LE(end - start, 80u) << regtest::Utf8(text.substr(start, end - start));

    // Into an empty store, once as the exported UTF-16 and once converted to UTF-8.
    std::string utf8File = store_.Folder() + "/settings-utf8.reg";
    regtest::WriteFileBytes(utf8File, regtest::Utf8(text));
    for (const std::string& f : {file, utf8File}) {
        regtest::FreshStore empty("import");
        r = RunReg({"import", f});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, kDone);
        EXPECT_EQ(regtest::DumpTree(HKEY_LOCAL_MACHINE, u"SOFTWARE"), original) << f;
    }

    // An existing file is only replaced with /y.
    ExpectFailure(RunReg({"export", "HKLM\\SOFTWARE\\Orvane\\Tamblor\\Empty", file}), "/y");
    EXPECT_EQ(regtest::ReadFileBytes(file), bytes);
    EXPECT_EQ(RunReg({"export", "HKLM\\SOFTWARE\\Orvane\\Tamblor\\Empty", file, "/y"}).code, 0);
    EXPECT_NE(regtest::ReadFileBytes(file), bytes);
    ExpectFailure(RunReg({"export", "HKLM\\Missing", store_.Folder() + "/missing.reg"}), "unable to find");
    EXPECT_EQ(regtest::FolderEntries(store_.Folder()),
              (std::vector<std::string>{"registry.db", "settings-utf8.reg", "settings.reg"}));
}

// A private copy of a device node when the test may make one (as root): should export ever
// replace what it writes to again, it then replaces the copy, not the machine's own node.
std::string DeviceNode(const std::string& folder, const char* name, const char* system) {
    struct stat st;
    if (qtest::IsRoot() && stat(system, &st) == 0) {
        std::string path = folder + "/" + name;
        if (mknod(path.c_str(), S_IFCHR | 0666, st.st_rdev) == 0) return path;
    }
    return system;
}

mode_t FileType(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

struct stat StatOf(const std::string& path) {
    struct stat st = {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st;
}

TEST_F(QuillonReg, ExportReplacesRegularFilesWholeAndWritesThroughWhatIsNotOne) {
    Set(HKEY_CURRENT_USER, u"Exported", u"v", REG_DWORD, Dword(7));
    const std::string exported = "\xFF\xFE" + TextBytes(u"Windows Registry Editor Version 5.00\r\n\r\n"
                                                        u"[HKEY_CURRENT_USER\\Exported]\r\n\"v\"=dword:00000007\r\n\r\n",
                                                        false);
    struct UmaskFor {
        mode_t old = umask(022);
        ~UmaskFor() { umask(old); }
    } mask;
    const std::string dir = store_.Folder();

    // An exported registry may be secret: its mode and owner stay.
    std::string secret = dir + "/secret.reg";
    regtest::WriteFileBytes(secret, "old");
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    if (qtest::IsRoot()) {
        ASSERT_EQ(chown(secret.c_str(), 65534, 65534), 0);
    }
    struct stat secretBefore = StatOf(secret);
    std::string shared = dir + "/shared.reg", link = dir + "/link.reg";
    regtest::WriteFileBytes(shared, "old");
    ASSERT_EQ(chmod(shared.c_str(), 0640), 0);
    ASSERT_EQ(symlink("shared.reg", link.c_str()), 0);
    std::string full = DeviceNode(dir, "full", "/dev/full");
    std::string null = DeviceNode(dir, "null", "/dev/null");
    std::string lonely = dir + "/lonely.fifo", listened = dir + "/listened.fifo";
    ASSERT_EQ(mkfifo(lonely.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(listened.c_str(), 0600), 0);
    int reader = open(listened.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string fresh = dir + "/new.reg";

    auto contentIsTheExport = [&](const std::string& path) { EXPECT_EQ(regtest::ReadFileBytes(path), exported); };
    struct Case {
        const char* what;
        std::string path;
        std::vector<std::string> options;
        int code;
        std::string err;  // all of stderr
        std::function<void()> check;
    } cases[] = {
        {"a 0600 file", secret, {"/y"}, 0, "",
         [&] {
             struct stat st = StatOf(secret);
             EXPECT_EQ(FileType(secret), S_IFREG);
             EXPECT_EQ(st.st_mode & 07777, 0600u);
             EXPECT_EQ(st.st_uid, secretBefore.st_uid);
             EXPECT_EQ(st.st_gid, secretBefore.st_gid);
             contentIsTheExport(secret);
         }},
        {"a symbolic link to a file", link, {"/y"}, 0, "",
         [&] {
             char target[PATH_MAX] = {};
             EXPECT_EQ(FileType(link), S_IFLNK);
             EXPECT_EQ(readlink(link.c_str(), target, sizeof target - 1), 10);
             EXPECT_STREQ(target, "shared.reg");
             EXPECT_EQ(StatOf(shared).st_mode & 07777, 0640u);
             contentIsTheExport(shared);
         }},
        {"a full device", full, {"/y"}, 1, "ERROR: Cannot write " + full + ": No space left on device\n",
         [&] { EXPECT_EQ(FileType(full), S_IFCHR); }},
        {"the null device, written through", null, {}, 0, "", [&] { EXPECT_EQ(FileType(null), S_IFCHR); }},
        {"a FIFO that nobody reads", lonely, {"/y"}, 1, "ERROR: Cannot write " + lonely + ": no process reads from the FIFO\n",
         [&] { EXPECT_EQ(FileType(lonely), S_IFIFO); }},
        {"a FIFO with a reader, written through", listened, {}, 0, "",
         [&] {
             EXPECT_EQ(FileType(listened), S_IFIFO);
             std::string got(exported.size() + 1, '\0');
             EXPECT_EQ(read(reader, &got[0], got.size()), static_cast<ssize_t>(exported.size()));
             EXPECT_EQ(got.substr(0, exported.size()), exported);
         }},
        {"a new file", fresh, {}, 0, "",
         [&] {
             EXPECT_EQ(FileType(fresh), S_IFREG);
             EXPECT_EQ(StatOf(fresh).st_mode & 07777, 0644u);
             contentIsTheExport(fresh);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"export", "HKCU\\Exported", c.path};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Result r = RunReg(args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.out, c.code == 0 ? kDone : "");
        EXPECT_EQ(r.err, c.err);
        c.check();
    }
    close(reader);
    std::vector<std::string> left = {"listened.fifo", "link.reg", "lonely.fifo", "new.reg",
                                     "registry.db",   "secret.reg", "shared.reg"};
    for (const std::string& node : {full, null})
        if (node.rfind(dir, 0) == 0) left.push_back(node.substr(dir.size() + 1));
    std::sort(left.begin(), left.end());
    EXPECT_EQ(regtest::FolderEntries(dir), left) << "nothing is left beside the files";
    ExpectFailure(RunReg({"export", "HKCU\\Exported", dir, "/y"}), "Cannot write " + dir + ": it is a folder");
    ExpectFailure(RunReg({"export", "HKCU\\Exported", store_.Path(), "/y"}), "it is the registry store itself");
    EXPECT_EQ(FileType(store_.Path()), S_IFREG);
    EXPECT_EQ(regtest::DumpTree(HKEY_CURRENT_USER, u"Exported").size(), 1u);
}

// "-" and /dev/stdout are standard output, written through whatever it is: a pipe gets the
// same bytes a file does, the word that it is done going to stderr; so does a FIFO, named
// or behind standard output; a file opened for appending is appended to. The export is
// larger than a pipe holds, so the writes wait for the reader.
TEST_F(QuillonReg, ExportToStandardOutputWritesThroughWhateverItIs) {
    for (int i = 0; i < 400; ++i) {
        std::string name = "value " + std::to_string(i);
        Set(HKEY_CURRENT_USER, u"Big", std::u16string(name.begin(), name.end()), REG_SZ,
            TextBytes(std::u16string(100, u'x')));
    }
    const std::string dir = store_.Folder();
    const std::string file = dir + "/big.reg";
    ASSERT_EQ(RunReg({"export", "HKCU\\Big", file}).code, 0);
    const std::string exported = regtest::ReadFileBytes(file);
    ASSERT_GT(exported.size(), 64u * 1024) << "more than a pipe holds";

    for (const char* target : {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        SCOPED_TRACE(target);
        Result r = RunReg({"export", "HKCU\\Big", target});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(r.out == exported) << r.out.size() << " bytes, not " << exported.size();
        EXPECT_EQ(r.err, kDone);
    }

    // A FIFO, named and behind standard output, with a reader that takes what comes. The
    // shell's commands are grouped, so that only their standard error joins what it gives back.
    const std::string fifo = dir + "/export.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string reg = std::string("'") + QUILLON_REG_PATH + "' export 'HKCU\\Big' ";
    const struct {
        const char* what;
        std::string command;
    } fifoCases[] = {
        {"named", reg + "'" + fifo + "'"},
        {"behind standard output", "{ " + reg + "/dev/stdout >'" + fifo + "'; }"},
    };
    for (const auto& c : fifoCases) {
        SCOPED_TRACE(c.what);
        // Open from before the export starts to after it ended, so that the export always
        // finds a reader, and every byte is read.
        int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::string got;
        std::atomic<bool> ended{false};
        std::thread reader([&] {
            char buf[65536];
            for (bool last = false; !last;) {
                last = ended.load();
                struct pollfd p = {fd, POLLIN, 0};
                poll(&p, 1, 100);
                for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
            }
        });
        std::string said;
        int code = qtest::RunShell(c.command, &said);
        ended = true;
        reader.join();
        close(fd);
        EXPECT_EQ(code, 0) << said;
        EXPECT_EQ(said, kDone) << "the export went to the FIFO alone";
        EXPECT_TRUE(got == exported) << got.size() << " bytes, not " << exported.size();
    }

    // A file opened for appending keeps what it held; the store itself is refused there too.
    regtest::WriteFileBytes(file, "old");
    std::string said;
    EXPECT_EQ(qtest::RunShell("{ " + reg + "- >>'" + file + "'; }", &said), 0) << said;
    EXPECT_EQ(said, kDone);
    EXPECT_TRUE(regtest::ReadFileBytes(file) == "old" + exported);
    const std::string store = regtest::ReadFileBytes(store_.Path());
    EXPECT_EQ(qtest::RunShell("{ " + reg + "/dev/stdout >>'" + store_.Path() + "'; }", &said), 1);
    EXPECT_EQ(said, "ERROR: Cannot write /dev/stdout: it is the registry store itself\n");
    EXPECT_TRUE(regtest::ReadFileBytes(store_.Path()) == store);
    EXPECT_EQ(qtest::RunShell("{ " + reg + "- >&-; }", &said), 1);
    EXPECT_EQ(said, "ERROR: Cannot write -: Bad file descriptor\n");
}

// A name the format cannot hold, met partway through the walk, after other keys were written:
// the export fails and the file it was to replace keeps its old content, with nothing left
// beside it.
TEST_F(QuillonReg, AnExportThatFailsPartwayLeavesTheOldFileAsItWas) {
    Set(HKEY_CURRENT_USER, u"Tree\\A", u"v", REG_DWORD, Dword(1));
    const std::string file = store_.Folder() + "/old.reg";
    struct Case {
        std::u16string key, value;
        std::string mentions;
    } cases[] = {
        {u"Tree\\B\nC", u"v", "A key name with a line break cannot be exported: HKEY_CURRENT_USER\\Tree\\B<LF>C\n"},
        {u"Tree\\B", u"two\r\nlines",
         "A value name with a line break cannot be exported: \"two<CR><LF>lines\" in HKEY_CURRENT_USER\\Tree\\B\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mentions.substr(0, 40));
        Set(HKEY_CURRENT_USER, c.key, c.value, REG_DWORD, Dword(2));
        regtest::WriteFileBytes(file, "old");
        ExpectFailure(RunReg({"export", "HKCU\\Tree", file, "/y"}), c.mentions);
        EXPECT_EQ(regtest::ReadFileBytes(file), "old");
        EXPECT_EQ(regtest::FolderEntries(store_.Folder()), (std::vector<std::string>{"old.reg", "registry.db"}));
        ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, c.key.c_str()), ERROR_SUCCESS);
    }
}

}  // namespace
