// The desktop integration that the package installs: the AppStream metainfo, the scalable
// icon, and the bash completion of quillon-reg and quillon-scanner, driven as bash drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

const std::string kSource = QUILLON_SOURCE_DIR;
const std::string kBin = QUILLON_BINARY_DIR "/bin";
const std::string kMetainfo = kSource + "/packaging/io.github.quillon.quillon.metainfo.xml";
const std::string kRegCompletion = kSource + "/packaging/completions/quillon-reg";
const std::string kScannerCompletion = kSource + "/packaging/completions/quillon-scanner";

// A word for /bin/sh that stands for exactly s.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::set<std::string> Set(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

// What the completion in `file` offers for `line`, the cursor at its end, run in `dir` with the
// build's programs first on PATH. `word` is what bash passes as the word being completed
// (complete.sh's default when empty). Anything the completion prints besides its replies, an
// error of bash say, comes back as a reply too and so fails the test.
std::set<std::string> Complete(const std::string& file, const std::string& line, const std::string& dir,
                               const std::string& word = "") {
    std::string command = "cd " + Quote(dir) + " && env -u BASH_ENV PATH=" + Quote(kBin) +
                          ":\"$PATH\" bash --norc --noprofile " + Quote(kSource + "/tests/package/complete.sh") +
                          " " + Quote(file) + " " + Quote(line) + (word.empty() ? "" : " " + Quote(word));
    std::string out;
    int rc = qtest::RunShell(command, &out);
    EXPECT_EQ(rc, 0) << line << "\n" << out;
    return Set(Lines(out));
}

std::string RunOk(const std::string& command) {
    std::string out;
    EXPECT_EQ(qtest::RunShell(command, &out), 0) << command << "\n" << out;
    return out;
}

// A scratch folder of files for the file name cases.
std::string FilesFolder() {
    fs::path dir = qtest::ScratchPath("files");
    fs::create_directories(dir / "sub");
    for (const char* name : {"codes.txt", "codes two.txt", "settings.reg", "sub/inner.txt"})
        std::ofstream(dir / name) << "4006381333931\n";
    return dir.string();
}

struct Case {
    const char* line;
    std::set<std::string> replies;
    const char* word = "";  // what bash passes as the word, when not complete.sh's default
};

TEST(Metainfo, ValidatesWithoutErrorsOrWarningsAndMatchesTheDesktopEntryAndRelease) {
    std::string out;
    int rc = qtest::RunShell("appstreamcli validate --no-net " + Quote(kMetainfo), &out);
    EXPECT_EQ(rc, 0) << out;
    for (const std::string& line : Lines(out))
        EXPECT_FALSE(line.rfind("E:", 0) == 0 || line.rfind("W:", 0) == 0) << line;

    std::string xml = qtest::ReadWholeFile(kMetainfo);
    std::smatch m;
    // The launchable is the desktop entry, installed under its own name.
    ASSERT_TRUE(std::regex_search(xml, m, std::regex("<launchable type=\"desktop-id\">([^<]+)</launchable>")));
    EXPECT_TRUE(fs::exists(kSource + "/packaging/" + m[1].str())) << m[1];
    // The newest release is the version the package is built as.
    std::string changelog = qtest::ReadWholeFile(kSource + "/debian/changelog");
    std::smatch v, r;
    ASSERT_TRUE(std::regex_search(changelog, v, std::regex("^quillon \\(([^)]+)\\)")));
    ASSERT_TRUE(std::regex_search(xml, r, std::regex("<release version=\"([^\"]+)\"")));
    EXPECT_EQ(r[1].str(), v[1].str());
    for (const char* binary : {"quillon", "quillon-reg", "quillon-scanner"})
        EXPECT_NE(xml.find(std::string("<binary>") + binary + "</binary>"), std::string::npos) << binary;
}

TEST(ScalableIcon, IsWellFormedSvgWithASquareViewBox) {
    std::string svg = kSource + "/resources/icons/hicolor/scalable/apps/quillon.svg";
    std::string out = RunOk("python3 -c " +
                          Quote("import sys, xml.etree.ElementTree as E\n"
                                "root = E.parse(sys.argv[1]).getroot()\n"
                                "print(root.tag)\n"
                                "print(root.get('viewBox'))\n") +
                          " " + Quote(svg));
    std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), 2u) << out;
    EXPECT_EQ(lines[0], "{http://www.w3.org/2000/svg}svg");
    std::istringstream box(lines[1]);
    double x = -1, y = -1, w = 0, h = 0;
    box >> x >> y >> w >> h;
    EXPECT_TRUE(box && x == 0 && y == 0 && w > 0 && w == h) << lines[1];
}

class BashCompletion : public testing::Test {
protected:
    void SetUp() override {
        // The store the key and value name cases look into (QUILLON_REGISTRY is the test's).
        for (const char* args : {
                 "add 'HKLM\\SOFTWARE\\Orvane\\Tamblor' /v comport /d COM4: /f",
                 "add 'HKLM\\SOFTWARE\\My Key' /f",
                 "add 'HKLM\\Drivers\\Ports' /v COM1: /d /dev/ttyS0 /f",
                 "add 'HKLM\\Drivers\\Ports' /v COM4: /d /dev/ttyUSB0 /f",
                 "add 'HKLM\\Drivers\\Ports' /ve /d unnamed /f",
                 "add 'HKCU\\Software' /f",
             })
            RunOk(Quote(kBin + "/quillon-reg") + " " + args);
        files_ = FilesFolder();
    }
    std::string files_;
};

TEST_F(BashCompletion, QuillonRegCompletesCommandsKeysValueNamesTypesOptionsAndFiles) {
    const Case cases[] = {
        {"quillon-reg ", {"query", "add", "delete", "export", "import", "help"}},
        {"quillon-reg EX", {"export"}},
        {"quillon-reg --v", {"--version"}},
        // Keys: the roots, then what the store holds below the key typed, quoted for the shell.
        {"quillon-reg query ", {"HKLM\\\\", "HKCU\\\\", "HKEY_LOCAL_MACHINE\\\\", "HKEY_CURRENT_USER\\\\"}},
        {"quillon-reg query hkey_c", {"HKEY_CURRENT_USER\\\\"}},
        {"quillon-reg query HKLM\\", {"HKLM\\\\SOFTWARE\\\\", "HKLM\\\\Drivers\\\\"}},
        {"quillon-reg query HKLM\\\\software\\\\", {"HKLM\\\\software\\\\My\\ Key\\\\", "HKLM\\\\software\\\\Orvane\\\\"}},
        {"quillon-reg add HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\m", {"HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\My\\ Key\\\\"}},
        {"quillon-reg query HKLM\\\\SOFTWARE\\\\Orvane\\\\Tamblor\\\\", {}},
        {"quillon-reg query HKLM\\\\Nowhere\\\\", {}},
        // Inside quotes: readline completes after the quote, in that quote's terms.
        {"quillon-reg delete 'HKLM\\SOFTWARE\\o", {"HKLM\\SOFTWARE\\Orvane\\"}, "HKLM\\SOFTWARE\\o"},
        {"quillon-reg add \"HKLM\\SOFTWARE\\M", {"HKLM\\\\SOFTWARE\\\\My Key\\\\"}, "HKLM\\SOFTWARE\\M"},
        // Options: those of the command not given yet, nor excluded by one given.
        {"quillon-reg query HKLM\\\\SOFTWARE ", {"/v", "/ve", "/s"}},
        {"quillon-reg query HKLM\\\\SOFTWARE /s ", {"/v", "/ve"}},
        {"quillon-reg add HKLM\\\\x /v n /d 1 -", {"-t", "-s", "-f"}},
        {"quillon-reg delete HKLM\\\\x /VE ", {"/f"}},
        {"quillon-reg export HKLM\\\\x f ", {"/y"}},
        {"quillon-reg import f ", {}},
        // Option values: the value names of the key (not the unnamed one), and the types.
        {"quillon-reg add HKLM\\\\Drivers\\\\Ports /v ", {"COM1:", "COM4:"}},
        {"quillon-reg delete HKLM\\\\Drivers\\\\Ports /v com4", {"COM4:"}},
        {"quillon-reg query HKLM\\\\SOFTWARE\\\\Orvane\\\\Tamblor /v c", {"comport"}},
        {"quillon-reg add HKLM\\\\x /v n /t reg_q", {"REG_QWORD"}},
        {"quillon-reg add HKLM\\\\x /v n /d ", {}},
        // Files: any for export, .reg files and folders for import.
        {"quillon-reg export HKLM\\\\x co", {"codes.txt", "codes two.txt"}},
        {"quillon-reg import ", {"settings.reg", "sub"}},
        {"quillon-reg import sub/", {"sub/inner.txt"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Complete(kRegCompletion, c.line, files_, c.word), c.replies) << c.line;
}

TEST_F(BashCompletion, QuillonScannerCompletesOptionsLineEndingsAndFiles) {
    const Case cases[] = {
        {"quillon-scanner --e", {"--eol="}},
        {"quillon-scanner --eol=c", {"crlf", "cr"}},
        {"quillon-scanner -e ", {"crlf", "lf", "cr", "none"}},
        {"quillon-scanner -gse ", {"crlf", "lf", "cr", "none"}},
        {"quillon-scanner --delay ", {}},
        {"quillon-scanner --down=", {}},
        {"quillon-scanner --file co", {"codes.txt", "codes two.txt"}},
        {"quillon-scanner --file=sub/", {"sub/inner.txt"}},
        {"quillon-scanner -f 'codes t", {"codes two.txt"}, "codes t"},
        // LINK is a file name; after it every word is a line to send.
        {"quillon-scanner -g -d 20 ", {"codes.txt", "codes two.txt", "settings.reg", "sub"}},
        {"quillon-scanner -- s", {"settings.reg", "sub"}},
        {"quillon-scanner /tmp/scanner ", {}},
        {"quillon-scanner /tmp/scanner --", {}},
        {"quillon-scanner --stay /tmp/scanner 4006381333931 ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Complete(kScannerCompletion, c.line, files_, c.word), c.replies) << c.line;
}

// The completions against the programs' own help, so that a command or an option added to
// a program and not to its completion shows.
TEST_F(BashCompletion, OffersEveryCommandAndOptionTheHelpNames) {
    std::string help = RunOk(Quote(kBin + "/quillon-scanner") + " --help");
    std::set<std::string> longs, all;
    // "  -e, --eol=END   ..." or "      --down=MS   ...", not a description's "  --down":
    std::regex option("^  (?:-(\\w), |    )--([a-z-]+)(=)?");
    for (const std::string& line : Lines(help)) {
        std::smatch m;
        if (!std::regex_search(line, m, option)) continue;
        longs.insert("--" + m[2].str() + m[3].str());
        if (m[1].matched) all.insert("-" + m[1].str());
    }
    ASSERT_GE(longs.size(), 5u) << help;
    all.insert(longs.begin(), longs.end());
    EXPECT_EQ(Complete(kScannerCompletion, "quillon-scanner --", files_), longs);
    EXPECT_EQ(Complete(kScannerCompletion, "quillon-scanner -", files_), all);

    // quillon-reg's help names each command with its arguments and options:
    //   "  export KEY FILE [/y]"
    help = RunOk(Quote(kBin + "/quillon-reg") + " --help");
    std::regex usage("^  ([a-z]+) +((?:[A-Z]+ ?)+)(.*)$");
    std::set<std::string> commands = {"help"};
    for (const std::string& line : Lines(help)) {
        std::smatch m;
        if (!std::regex_match(line, m, usage)) continue;
        std::string command = m[1].str(), options = m[3].str();
        commands.insert(command);
        std::string typed = "quillon-reg " + command;
        std::istringstream positional(m[2].str());
        for (std::string arg; positional >> arg;) typed += arg == "KEY" ? " HKLM\\\\x" : " f";
        std::set<std::string> expected;
        const std::regex name("/[a-z]+");
        for (std::sregex_iterator it(options.begin(), options.end(), name), end; it != end; ++it)
            expected.insert(it->str());
        EXPECT_EQ(Complete(kRegCompletion, typed + " /", files_), expected) << line;
    }
    EXPECT_GE(commands.size(), 6u) << help;
    EXPECT_EQ(Complete(kRegCompletion, "quillon-reg ", files_), commands);
}

// Both files define the line reading helpers; bash keeps whichever it read last, so they
// must be the same.
TEST_F(BashCompletion, BothFilesDefineTheSameHelpers) {
    auto helpers = [](const std::string& file) {
        return RunOk("bash --norc --noprofile -c " +
                   Quote("source \"$1\" && declare -f _quillon_split_line _quillon_reply") + " bash " + Quote(file));
    };
    std::string reg = helpers(kRegCompletion);
    EXPECT_NE(reg.find("_quillon_reply ()"), std::string::npos) << reg;
    EXPECT_EQ(reg, helpers(kScannerCompletion));
}

}  // namespace
