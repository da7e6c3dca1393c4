// quillon-reg export and query /s while other processes replace the tree they read.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/platform/linux/registry/store_fixture.h"
#include "tests/tools/reg/reg_run.h"

namespace {

using namespace regtool;

// A .reg file that deletes HKCU\Snap\Tree and makes it anew: 10 keys of 4 sub-keys each (named
// after `child`), every key with values that say which file made it.
std::string TreeFile(const std::string& tag, const std::string& child) {
    std::string text = kRegHeader;
    text += "\r\n[-HKEY_CURRENT_USER\\Snap\\Tree]\r\n";
    for (int k = 0; k < 10; ++k) {
        std::string key = "HKEY_CURRENT_USER\\Snap\\Tree\\k" + std::to_string(k);
        text += "\r\n[" + key + "]\r\n\"from\"=\"" + tag + "\"\r\n";
        for (int c = 0; c < 4; ++c)
            text += "\r\n[" + key + "\\" + child + std::to_string(c) + "]\r\n\"from\"=\"" + tag +
                    "\"\r\n\"n\"=dword:0000000" + std::to_string(c) + "\r\n";
    }
    return text;
}

// In a child process: imports the files in turn until `stop` exists. Exits 0 when every import
// succeeded, 1 when one failed, 2 when none ran.
pid_t StartImporter(const std::vector<std::string>& files, const std::string& stop) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid != 0) return pid;
    int done = 0;
    struct stat st;
    for (size_t i = 0; stat(stop.c_str(), &st) != 0; ++i) {
        pid_t run = StartReg({"import", files[i % files.size()]});
        int status = 0;
        if (run < 0 || waitpid(run, &status, 0) != run || !WIFEXITED(status) || WEXITSTATUS(status) != 0) _exit(1);
        ++done;
    }
    _exit(done > 0 ? 0 : 2);
}

TEST_F(QuillonReg, ExportAndQueryOfATreeOthersReplaceShowOneMomentOfIt) {
    const std::string a = store_.Folder() + "/a.reg", b = store_.Folder() + "/b.reg";
    regtest::WriteFileBytes(a, TreeFile("A", "s"));
    regtest::WriteFileBytes(b, TreeFile("B", "t"));
    const std::string out = store_.Folder() + "/out.reg";

    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool toFile;  // the output to compare is the file's, not standard output
    };
    const std::vector<Case> cases = {
        {"export", {"export", "HKCU\\Snap", out, "/y"}, true},
        {"query /s", {"query", "HKCU\\Snap", "/s"}, false},
    };
    auto output = [&](const Case& c, const Result& r) { return c.toFile ? regtest::ReadFileBytes(out) : r.out; };

    for (bool wal : {false, true}) {
        SCOPED_TRACE(wal ? "write-ahead log" : "rollback journal");
        if (wal) {
            ASSERT_TRUE(regtest::UseWriteAheadLog(store_.Path()));
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // What the command gives for each whole tree, with nobody writing.
            std::string whole[2];
            for (int i = 0; i < 2; ++i) {
                ASSERT_EQ(RunReg({"import", i == 0 ? a : b}).code, 0);
                Result r = RunReg(c.args);
                ASSERT_EQ(r.code, 0) << r.err;
                whole[i] = output(c, r);
            }
            ASSERT_NE(whole[0], whole[1]);

            // Two processes delete and make the tree again, one A then B, the other B then A.
            const std::string stop = store_.Folder() + "/stop";
            std::remove(stop.c_str());
            pid_t writers[] = {StartImporter({a, b}, stop), StartImporter({b, a}, stop)};
            int seen[2] = {0, 0}, failed = 0, mixed = 0;
            for (int run = 0; run < 100; ++run) {
                Result r = RunReg(c.args);
                std::string got = output(c, r);
                if (r.code != 0) {
                    if (++failed == 1) ADD_FAILURE() << "run " << run << " failed: " << r.err;
                } else if (got == whole[0]) {
                    ++seen[0];
                } else if (got == whole[1]) {
                    ++seen[1];
                } else if (++mixed == 1) {
                    ADD_FAILURE() << "run " << run << " gave neither tree whole:\n" << got;
                }
            }
            regtest::WriteFileBytes(stop, "");
            for (pid_t w : writers) {
                int status = -1;
                ASSERT_EQ(waitpid(w, &status, 0), w);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an import failed or none ran: " << status;
            }
            EXPECT_EQ(failed, 0);
            EXPECT_EQ(mixed, 0);
            // Both trees were read while the writers ran, so the runs did overlap their changes.
            EXPECT_GT(seen[0], 0);
            EXPECT_GT(seen[1], 0);
        }
    }
}

}  // namespace
