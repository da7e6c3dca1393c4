// The man pages against the programs they describe: every option a program's help shows
// or that it answers is on its page, quillon-reg's commands with their own options, the
// NAME lines that apropos and whatis read, and pages that groff formats without a warning.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_env.h"

namespace {

struct Program {
    const char* name;
    const char* path;
    std::vector<const char*> infoOptions;  // what it answers with a text and exit code 0
};

const Program kPrograms[] = {
    {"quillon", QUILLON_PROGRAM, {"-h", "--help", "--version"}},
    {"quillon-reg", QUILLON_REG, {"-h", "--help", "/?", "-?", "--version"}},
    {"quillon-scanner", QUILLON_SCANNER, {"-h", "--help", "--version"}},
};

std::string Page(const char* name) { return std::string(QUILLON_MAN_DIR "/") + name + ".1"; }

// What the program prints for the arguments (stderr too), with no display to find.
int RunProgram(const Program& p, const std::string& args, std::string* out) {
    return qtest::RunShell(std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '") + p.path + "' " + args,
                           out);
}

// The page as man shows it, in lines long enough that no word is broken; a word that
// still is has its hyphen and the break taken out.
std::string Rendered(const char* name) {
    std::string text;
    std::string command = "(LC_ALL=C.UTF-8 MANWIDTH=1000 man -E UTF-8 -l '" + Page(name) + "' 2>/dev/null)";
    EXPECT_EQ(qtest::RunShell(command, &text), 0) << name;
    const std::string hyphen = "\xe2\x80\x90";  // U+2010, where groff breaks a word
    for (size_t at; (at = text.find(hyphen + "\n")) != std::string::npos;) {
        size_t next = at + hyphen.size() + 1;
        while (next < text.size() && text[next] == ' ') ++next;
        text.erase(at, next - at);
    }
    return text;
}

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '?' || c == '_'; }

// The option tokens of a text: words of their own that start with - or -- or (quillon-reg's)
// /, such as --eol=END, -e, [/v and /va). Not a hyphen inside a word (quillon-reg,
// 0x-hexadecimal), a lone "-", or a path (/dev/stdout).
std::set<std::string> OptionsIn(const std::string& text) {
    std::set<std::string> found;
    auto oneOf = [](char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '-' && text[i] != '/') continue;
        if (i > 0 && !oneOf(text[i - 1], " \n\t[(|{,")) continue;
        size_t name = i + 1;
        if (text[i] == '-' && name < text.size() && text[name] == '-') ++name;
        if (name >= text.size()) continue;
        if (!std::isalpha(static_cast<unsigned char>(text[name])) && text[name] != '?') continue;
        size_t end = name;
        while (end < text.size() && IsNameChar(text[end])) ++end;
        if (end < text.size() && !oneOf(text[end], " \n\t=]|),")) continue;
        found.insert(text.substr(i, end - i));
        i = end - 1;
    }
    return found;
}

// The text holds the token as a word of its own: --eol in "--eol=END", not -e in "--eol"
// or /v in "/ve".
bool Mentions(const std::string& text, const std::string& token) {
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + 1)) {
        bool before = at == 0 || !(IsNameChar(text[at - 1]) || text[at - 1] == '/');
        bool after = at + token.size() >= text.size() || !IsNameChar(text[at + token.size()]);
        if (before && after) return true;
    }
    return false;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a);
}

TEST(ManPage, ListsEveryOptionItsProgramShowsInItsHelpOrAnswers) {
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        std::string page = Rendered(p.name);
        std::string help;
        ASSERT_EQ(RunProgram(p, "--help", &help), 0) << help;
        std::set<std::string> options = OptionsIn(help);
        EXPECT_TRUE(options.count(p.name == std::string("quillon-reg") ? "/va" : "--version"))
            << "the help's options were not all found:\n" << help;
        for (const std::string& option : options) EXPECT_TRUE(Mentions(page, option)) << option;
        // Those it answers without showing them in its help, too.
        for (const char* option : p.infoOptions) {
            std::string out;
            EXPECT_EQ(RunProgram(p, std::string("'") + option + "'", &out), 0) << option << ": " << out;
            EXPECT_NE(out, "") << option;
            EXPECT_TRUE(Mentions(page, option)) << option;
        }
    }
}

TEST(ManPage, ShowsEachQuillonRegCommandWithTheOptionsItsHelpGivesIt) {
    std::string help;
    ASSERT_EQ(RunProgram(kPrograms[1], "--help", &help), 0) << help;
    std::vector<std::string> page = Lines(Rendered("quillon-reg"));
    int commands = 0;
    // The help's usage lines: "  add    KEY [/v NAME | /ve] [/t TYPE] ...".
    for (const std::string& line : Lines(help)) {
        if (line.size() < 4 || line.compare(0, 2, "  ") != 0) continue;
        if (!std::islower(static_cast<unsigned char>(line[2]))) continue;
        std::string command = line.substr(2, line.find(' ', 2) - 2);
        std::string rest = Trimmed(line.substr(2 + command.size()));
        if (rest.rfind("KEY", 0) != 0 && rest.rfind("FILE", 0) != 0) continue;
        ++commands;
        SCOPED_TRACE(command);
        // Its synopsis line on the page.
        std::string synopsis;
        for (const std::string& l : page) {
            if (Trimmed(l).rfind("quillon-reg " + command + " ", 0) == 0) {
                synopsis = Trimmed(l);
                break;  // the first: the examples further down use the commands too
            }
        }
        ASSERT_NE(synopsis, "") << "no synopsis line for the command";
        std::set<std::string> options = OptionsIn(rest);
        for (const std::string& option : options)
            EXPECT_TRUE(Mentions(synopsis, option)) << option << " in " << synopsis;
        for (const char* word : {"KEY", "FILE"}) {
            if (Mentions(rest, word)) {
                EXPECT_TRUE(Mentions(synopsis, word)) << word;
            }
        }
    }
    EXPECT_EQ(commands, 5) << help;  // query, add, delete, export, import
}

TEST(ManPage, WhatisLinesParseAndAproposBarcodeFindsQuillon) {
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        std::string out;
        ASSERT_EQ(qtest::RunShell("LC_ALL=C.UTF-8 lexgrog '" + Page(p.name) + "'", &out), 0) << out;
        // page: "name - what it does"
        std::string prefix = Page(p.name) + ": \"" + p.name + " - ";
        ASSERT_EQ(out.rfind(prefix, 0), 0u) << out;
        std::string whatis = out.substr(prefix.size());
        EXPECT_GT(whatis.size(), 10u) << out;
        if (p.name == std::string("quillon")) {
            EXPECT_NE(whatis.find("barcode"), std::string::npos) << out;
        }
    }
}

TEST(ManPage, GroffFormatsEveryPageWithoutAWarning) {
    for (const Program& p : kPrograms) {
        // As lintian checks a page: 80 columns, every warning on. What groff says, alone.
        std::string warnings;
        EXPECT_EQ(qtest::RunShell("(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z '" +
                                      Page(p.name) + "' 2>&1 >/dev/null)",
                                  &warnings),
                  0)
            << p.name;
        EXPECT_EQ(warnings, "") << p.name;
    }
}

}  // namespace
