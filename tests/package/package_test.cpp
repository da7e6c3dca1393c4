// What an installation lays out, and the Debian package: built the Debian way, clean for
// lintian, and its unpacked program greeting a device and typing what it sends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/platform/qt/child_process.h"
#include "tests/support/pty.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

const char kGreeting[] = "hello\r\n\r\n";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file below the folder, by its path relative to it.
std::set<std::string> FilesBelow(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory()) files.insert(fs::relative(e.path(), root).string());
    return files;
}

// Width and height from a PNG's header.
std::pair<int, int> PngSize(const fs::path& path) {
    std::string b = ReadFile(path);
    if (b.size() < 24 || b.compare(1, 3, "PNG") != 0) return {0, 0};
    auto be32 = [&](size_t at) {
        return (static_cast<unsigned char>(b[at]) << 24) | (static_cast<unsigned char>(b[at + 1]) << 16) |
               (static_cast<unsigned char>(b[at + 2]) << 8) | static_cast<unsigned char>(b[at + 3]);
    };
    return {static_cast<int>(be32(16)), static_cast<int>(be32(20))};
}

const int kIconSizes[] = {16, 32, 48, 64, 128};

// The files below a prefix (usr for the package) that an installation must hold.
std::set<std::string> ExpectedFiles(const std::string& udevDir) {
    std::set<std::string> f = {
        "bin/quillon", "bin/quillon-reg", "bin/quillon-scanner",
        "share/applications/quillon.desktop",
        "share/quillon/autostart/quillon.desktop",
        "lib/systemd/user/quillon.service",
        udevDir + "/60-quillon-uinput.rules",
        "lib/modules-load.d/quillon.conf",
    };
    for (int size : kIconSizes)
        f.insert("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/quillon.png");
    f.insert("share/icons/hicolor/scalable/apps/quillon.svg");
    f.insert("share/metainfo/io.github.quillon.quillon.metainfo.xml");
    for (const char* tool : {"quillon-reg", "quillon-scanner"})
        f.insert(std::string("share/bash-completion/completions/") + tool);
    return f;
}

TEST(Install, LaysOutTheProgramsEntriesIconsUnitRuleAndManPages) {
    fs::path prefix = qtest::ScratchPath("prefix");
    std::string log;
    ASSERT_EQ(qtest::RunShell("cmake --install '" QUILLON_BINARY_DIR "' --prefix '" + prefix.string() + "'", &log), 0)
        << log;
    std::set<std::string> files = FilesBelow(prefix);
    std::set<std::string> expected = ExpectedFiles("lib/udev/rules.d");
    for (const char* page : {"quillon", "quillon-reg", "quillon-scanner"})
        expected.insert(std::string("share/man/man1/") + page + ".1");
    EXPECT_EQ(files, expected);

    for (int size : kIconSizes) {
        std::string dir = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_EQ(PngSize(prefix / "share/icons/hicolor" / dir / "apps/quillon.png"), std::make_pair(size, size)) << dir;
    }
    // The metainfo's launchable is a desktop entry installed under that name.
    std::string metainfo = ReadFile(prefix / "share/metainfo/io.github.quillon.quillon.metainfo.xml");
    const std::string launchable = "<launchable type=\"desktop-id\">";
    size_t at = metainfo.find(launchable);
    ASSERT_NE(at, std::string::npos);
    at += launchable.size();
    std::string entry = metainfo.substr(at, metainfo.find('<', at) - at);
    EXPECT_TRUE(fs::exists(prefix / "share/applications" / entry)) << entry;
    std::string unit = ReadFile(prefix / "lib/systemd/user/quillon.service");
    EXPECT_NE(unit.find("\nExecStart=" QUILLON_INSTALL_BINDIR "/quillon\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nEnvironment=QT_QPA_PLATFORM=offscreen\n"), std::string::npos);
    EXPECT_NE(unit.find("\nRestart=on-failure\n"), std::string::npos);
    std::string rule = ReadFile(prefix / "lib/udev/rules.d/60-quillon-uinput.rules");
    EXPECT_NE(rule.find("KERNEL==\"uinput\""), std::string::npos);
    EXPECT_NE(rule.find("TAG+=\"uaccess\""), std::string::npos);
    EXPECT_EQ(rule.find("GROUP="), std::string::npos) << "no group that reads every keyboard";
    for (const char* entry : {"share/applications/quillon.desktop", "share/quillon/autostart/quillon.desktop"}) {
        std::string text = ReadFile(prefix / entry);
        EXPECT_NE(text.find("\nExec=quillon\n"), std::string::npos) << entry;
        EXPECT_NE(text.find("\nIcon=quillon\n"), std::string::npos) << entry;
    }
    EXPECT_NE(ReadFile(prefix / "share/applications/quillon.desktop").find("\nCategories=Utility;\n"),
              std::string::npos);
}

// Building the package takes a full build of the programs, so one test checks it all. It is
// built as the README says, `make deb` in the source tree, into build/deb there; the test on
// a clean system (clean-root-test) installs what this leaves.
TEST(DebianPackage, BuildsLintianCleanHoldsEveryFileAndItsProgramGreetsAndTypes) {
    fs::path out = fs::path(QUILLON_SOURCE_DIR) / "build/deb";
    fs::remove_all(out);
    std::string log;
    int built = qtest::RunShell("cd '" QUILLON_SOURCE_DIR "' && make deb", &log);
    const std::string& buildLog = log;
    ASSERT_EQ(built, 0) << buildLog.substr(buildLog.size() > 6000 ? buildLog.size() - 6000 : 0);
    fs::path deb;
    for (const auto& e : fs::directory_iterator(out)) {
        std::string name = e.path().filename().string();
        if (name.rfind("quillon_", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".deb") deb = e.path();
    }
    ASSERT_FALSE(deb.empty());

    // lintian: no error, no warning (overrides only with their reasons, in debian/).
    std::istringstream report(ReadFile(out / "lintian.txt"));
    for (std::string line; std::getline(report, line);)
        EXPECT_FALSE(line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) << line;

    // Unpacked into a scratch root as dpkg lays it out: every file, the unit and the rule
    // where their debhelper helpers put them, the dependencies from the libraries linked.
    fs::path root = qtest::ScratchPath("root");
    ASSERT_EQ(qtest::RunShell("dpkg-deb -x '" + deb.string() + "' '" + root.string() + "'", &log), 0) << log;
    std::set<std::string> files = FilesBelow(root / "usr");
    // Debian 12's debhelper puts udev rules below /lib, later ones below /usr/lib.
    bool rootLib = fs::exists(root / "lib/udev/rules.d");
    for (const std::string& f : ExpectedFiles("lib/udev/rules.d")) {
        if (rootLib && f.rfind("lib/udev/", 0) == 0)
            EXPECT_TRUE(fs::exists(root / f)) << f;
        else
            EXPECT_EQ(files.count(f), 1u) << f;
    }
    for (const char* page : {"quillon", "quillon-reg", "quillon-scanner"})
        EXPECT_EQ(files.count(std::string("share/man/man1/") + page + ".1.gz"), 1u) << page;
    // The package explains itself: the README, the registry's guide and a USB scanner's
    // settings to import, beside the copyright; the uinput module loaded at every boot.
    for (const char* doc : {"copyright", "README.md.gz", "registry.md.gz", "examples/usb-scanner.reg"})
        EXPECT_EQ(files.count(std::string("share/doc/quillon/") + doc), 1u) << doc;
    EXPECT_NE(ReadFile(root / "usr/lib/modules-load.d/quillon.conf").find("\nuinput\n"), std::string::npos);
    EXPECT_NE(ReadFile(root / "usr/lib/systemd/user/quillon.service").find("\nExecStart=/usr/bin/quillon\n"),
              std::string::npos);
    ASSERT_EQ(qtest::RunShell("dpkg-deb -f '" + deb.string() + "' Depends", &log), 0);
    const std::string& depends = log;
    EXPECT_NE(depends.find("libqt6widgets6"), std::string::npos) << depends;
    EXPECT_NE(depends.find("libsqlite3-0"), std::string::npos) << depends;
    EXPECT_NE(depends.find("qt6-wayland"), std::string::npos) << "a Wayland desktop without X\n" << depends;

    // The unpacked programs: quillon-reg points the store at a pty, quillon greets it and
    // types what it sends (a fresh store types each byte as it arrives).
    fs::path bin = root / "usr/bin";
    qtest::PtyPair device;
    ASSERT_EQ(qtest::RunShell("'" + (bin / "quillon-reg").string() + "' add 'HKLM\\SOFTWARE\\Orvane\\Tamblor' /v comport /d '" +
                      device.SlavePath() + "' /f",
                  &log),
              0)
        << log;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QUILLON_KEYS", "log", 1);
    qtest::ChildProcess program((bin / "quillon").string(), {}, {"DISPLAY"});
    ASSERT_EQ(device.Receive(9), kGreeting);
    device.Send("7");
    EXPECT_EQ(program.ReadLine().substr(0, 9), "down 0x37");
    EXPECT_EQ(program.ReadLine().substr(0, 7), "up 0x37");
    program.Signal(SIGTERM);
    int status = program.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
