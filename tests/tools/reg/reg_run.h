// The quillon-reg tests' shared part: quillon-reg run as users run it, values set through the
// registry calls, the store the tests fill, and runs broken off by signals.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/wince.h"
#include "tests/platform/linux/registry/store_fixture.h"

namespace regtool {

struct Result {
    int code = -1;
    std::string out, err;
};

// Limits of a quillon-reg run, in bytes; by default none.
struct Limits {
    rlim_t addressSpace = RLIM_INFINITY;
    // The largest file it may write: a write beyond raises SIGXFSZ and fails with EFBIG.
    rlim_t fileSize = RLIM_INFINITY;
};

// In a child process: becomes quillon-reg with the arguments.
[[noreturn]] void ExecReg(const std::vector<std::string>& args);

// Runs quillon-reg with the arguments, standard input from the given file, under the limits.
// A run that has not ended after 20 seconds is killed and gets the code -1.
Result RunReg(const std::vector<std::string>& args, const std::string& input = "/dev/null",
              const Limits& limits = {});

inline constexpr char kDone[] = "The operation completed successfully.\n";
inline constexpr char kRegHeader[] = "Windows Registry Editor Version 5.00\r\n";

void Set(HKEY root, const std::u16string& key, const std::u16string& name, DWORD type, const std::string& data);

std::string Dword(DWORD v);

// Errors are one line on stderr and nothing on stdout.
void ExpectFailure(const Result& r, const std::string& mentions = "");

class QuillonReg : public ::testing::Test {
protected:
    regtest::FreshStore store_{"tool"};
};

// Values that test every corner of the format: the types, text that the quoted form cannot
// give back, long data that wraps, names that need escapes.
void FillTrickyStore();

// Starts quillon-reg with the arguments and its output thrown away.
pid_t StartReg(const std::vector<std::string>& args);

// What both roots hold, through the registry calls.
std::vector<regtest::KeyDump> Everything();

off_t FileSize(const std::string& path);

// What the command leaves when it runs to the end, found on a copy of the store; with size,
// also how large the copy has grown.
std::vector<regtest::KeyDump> AfterARunOnACopy(const std::string& storePath, const std::vector<std::string>& args,
                                               off_t* size = nullptr);

// Runs the command once for every signal and delay, sending the signal that long after the
// store's journal has appeared (the command has begun to write). Each time the store must be
// exactly as before, ids and write times included, or, when the signal came too late to stop
// the command, hold all of its changes; then it is put back. Returns how often the store was
// found untouched, per signal.
void SignalWhileWriting(const std::string& storePath, const std::vector<std::string>& args,
                        const std::vector<int>& signals, std::vector<int>* untouched);

// Keys below HKCU\Bulk\<prefix>0, 1, ... with many values each, as .reg lines.
std::string ManyValues(const std::string& prefix, int keys, int valuesPerKey);

}  // namespace regtool
