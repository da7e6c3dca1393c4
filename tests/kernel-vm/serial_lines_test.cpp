// The program on a real 8250 UART (the test machine's, Debian's own driver), recorded by
// serial-lines-host and serial-guest in the fixture test that runs first: for each line
// setting the registry can hold, the driver must hold what the setting means while the
// program has the port open, and the program must have greeted the device at that setting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include "tests/kernel-vm/serial_recording.h"

namespace {

using namespace vmtest;

const std::string kResults = QUILLON_VM_RESULTS;

struct LineCase {
    const char* name;      // the case of serial-line-cases
    const char* settings;  // what quillon_test_tty_state reads from the driver
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// Registry values in serial-line-cases; here what each must come to on the wire.
const LineCase kLineCases[] = {
    {"baud-1200", "speed 1200 cs8 -parenb -parodd -cmspar -cstopb -crtscts -ixon -ixoff"},
    {"baud-9600", "speed 9600 cs8 -parenb -parodd -cmspar -cstopb -crtscts -ixon -ixoff"},
    {"baud-57600", "speed 57600 cs8 -parenb -parodd -cmspar -cstopb -crtscts -ixon -ixoff"},
    {"baud-115200", "speed 115200 cs8 -parenb -parodd -cmspar -cstopb -crtscts -ixon -ixoff"},
    // Rates outside the Bnnn table, set through termios2.
    {"baud-31250", "speed 31250 cs8 -parenb -parodd -cmspar -cstopb -crtscts -ixon -ixoff"},
    {"baud-100000", "speed 100000 cs8 -parenb -parodd -cmspar -cstopb -crtscts -ixon -ixoff"},
    {"databits-5", "speed 9600 cs5 -parenb -parodd -cmspar -cstopb -crtscts -ixon -ixoff"},
    {"databits-6", "speed 9600 cs6 -parenb -parodd -cmspar -cstopb -crtscts -ixon -ixoff"},
    {"databits-7", "speed 9600 cs7 -parenb -parodd -cmspar -cstopb -crtscts -ixon -ixoff"},
    {"databits-8", "speed 9600 cs8 -parenb -parodd -cmspar -cstopb -crtscts -ixon -ixoff"},
    {"parity-none", "speed 9600 cs7 -parenb -parodd -cmspar -cstopb -crtscts -ixon -ixoff"},
    {"parity-odd", "speed 9600 cs7 parenb parodd -cmspar -cstopb -crtscts -ixon -ixoff"},
    {"parity-even", "speed 9600 cs7 parenb -parodd -cmspar -cstopb -crtscts -ixon -ixoff"},
    {"parity-mark", "speed 9600 cs7 parenb parodd cmspar -cstopb -crtscts -ixon -ixoff"},
    {"parity-space", "speed 9600 cs7 parenb -parodd cmspar -cstopb -crtscts -ixon -ixoff"},
    {"stopbits-1", "speed 9600 cs8 -parenb -parodd -cmspar -cstopb -crtscts -ixon -ixoff"},
    // One and a half: CSTOPB at five data bits.
    {"stopbits-1.5", "speed 9600 cs5 -parenb -parodd -cmspar cstopb -crtscts -ixon -ixoff"},
    {"stopbits-2", "speed 9600 cs8 -parenb -parodd -cmspar cstopb -crtscts -ixon -ixoff"},
    {"handshake-xonxoff", "speed 9600 cs8 -parenb -parodd -cmspar -cstopb -crtscts ixon ixoff"},
    {"handshake-hardware", "speed 9600 cs8 -parenb -parodd -cmspar -cstopb crtscts -ixon -ixoff"},
    // None clears both kinds the port had (stty crtscts ixon ixoff before).
    {"handshake-none", "speed 9600 cs8 -parenb -parodd -cmspar -cstopb -crtscts -ixon -ixoff"},
    // 0 keeps the flow control the port had, whichever it was.
    {"handshake-kept-rtscts", "speed 9600 cs8 -parenb -parodd -cmspar -cstopb crtscts -ixon -ixoff"},
    {"handshake-kept-xonxoff", "speed 9600 cs8 -parenb -parodd -cmspar -cstopb -crtscts ixon ixoff"},
    {"typed-at-19200", "speed 19200 cs8 parenb -parodd -cmspar -cstopb -crtscts -ixon -ixoff"},
};

bool Skipped() {
    const char* skip = std::getenv("QUILLON_SKIP_VM");
    return skip != nullptr && std::string(skip) == "1";
}

std::string CaseFile(const std::string& name, const char* what) { return ReadRecorded(kResults + "/" + name + "/" + what); }

std::string ProgramSaid(const std::string& name) { return "\nthe program said:\n" + CaseFile(name, "quillon.log"); }

class SerialLinesOnAKernel : public ::testing::TestWithParam<LineCase> {
protected:
    void SetUp() override {
        if (Skipped()) GTEST_SKIP() << "QUILLON_SKIP_VM=1: no test machine";
    }
};

TEST_P(SerialLinesOnAKernel, TheDriverHoldsTheSettingWhileTheProgramHasThePortOpen) {
    const LineCase& c = GetParam();
    EXPECT_EQ(CaseFile(c.name, "settings"), std::string(c.settings) + "\n")
        << "stty -a said:\n" << CaseFile(c.name, "stty") << ProgramSaid(c.name);
}

// Nine bytes, "hello" CR LF CR LF, at the case's setting; with fewer than eight data bits
// only those bits are compared, which is all the line carries.
TEST_P(SerialLinesOnAKernel, TheDeviceIsGreetedAtTheSetting) {
    const LineCase& c = GetParam();
    const std::string wanted = "hello\r\n\r\n";
    std::string got = CaseFile(c.name, "greeting");
    std::string settings = c.settings;
    int bits = settings.find(" cs5 ") != std::string::npos   ? 5
               : settings.find(" cs6 ") != std::string::npos ? 6
               : settings.find(" cs7 ") != std::string::npos ? 7
                                                              : 8;
    unsigned mask = (1u << bits) - 1;
    ASSERT_EQ(got.size(), wanted.size()) << "the device got [" << got << "]" << ProgramSaid(c.name);
    for (size_t i = 0; i < wanted.size(); ++i)
        EXPECT_EQ(static_cast<unsigned char>(got[i]) & mask, static_cast<unsigned char>(wanted[i]) & mask)
            << "byte " << i << " of [" << got << "]";
    EXPECT_EQ(CaseFile(c.name, "stop"), "quillon 0\n") << ProgramSaid(c.name);
}

INSTANTIATE_TEST_SUITE_P(EachSetting, SerialLinesOnAKernel, ::testing::ValuesIn(kLineCases),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (ch == '-' || ch == '.') ch = '_';
                             return n;
                         });

// The table above and the cases the machine ran are the same ones.
TEST(SerialLineCases, EveryCaseRunHasItsExpectedSettingsAndEveryExpectationARun) {
    if (Skipped()) GTEST_SKIP() << "QUILLON_SKIP_VM=1: no test machine";
    std::set<std::string> run, expected;
    std::istringstream rows(ReadRecorded(QUILLON_SERIAL_LINE_CASES));
    std::string row;
    while (std::getline(rows, row))
        if (!row.empty() && row[0] != '#') run.insert(row.substr(0, row.find(' ')));
    for (const LineCase& c : kLineCases) expected.insert(c.name);
    EXPECT_EQ(run, expected);
}

// A line the device sends at 19200 8E1 comes out as keys, whole.
TEST(SerialLinesOnAKernelTyping, AScanLineSentOnTheUartIsTyped) {
    if (Skipped()) GTEST_SKIP() << "QUILLON_SKIP_VM=1: no test machine";
    EXPECT_EQ(CaseFile("typed-at-19200", "sent"), "Uart4711\n");
    EXPECT_EQ(TypedText(CaseFile("typed-at-19200", "keys")), "Uart4711\n") << ProgramSaid("typed-at-19200");
}

}  // namespace
