// Serial ports: device names, exclusive opens, the raw line and closed handles.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include "platform/common/com_names.h"
#include "platform/linux/serial/serial.h"
#include "platform/wince/test_reach.h"
#include "tests/platform/linux/serial/serial_fixture.h"
#include "tests/support/test_env.h"

namespace {

using serialtest::OpenPort;
using serialtest::Wide;

struct NameCase {
    const char16_t* name;
    DWORD error;
    const char* path;
};

// The device map is empty in tests, so every COM name falls back to /dev/ttyS<n-1>.
const NameCase kNames[] = {
    {u"COM3", ERROR_SUCCESS, "/dev/ttyS2"},
    {u"com3:", ERROR_SUCCESS, "/dev/ttyS2"},
    {u"COM3:", ERROR_SUCCESS, "/dev/ttyS2"},
    {u"cOm1", ERROR_SUCCESS, "/dev/ttyS0"},
    {u"COM9:", ERROR_SUCCESS, "/dev/ttyS8"},
    {u"/dev/ttyUSB0", ERROR_SUCCESS, "/dev/ttyUSB0"},
    {u"/dev/serial/by-id/usb-Sc\u00e4nner-if00", ERROR_SUCCESS, "/dev/serial/by-id/usb-Sc\xc3\xa4nner-if00"},
    {u"COM0", ERROR_FILE_NOT_FOUND, nullptr},
    {u"COM10", ERROR_FILE_NOT_FOUND, nullptr},
    {u"COM3::", ERROR_FILE_NOT_FOUND, nullptr},
    {u"COM", ERROR_FILE_NOT_FOUND, nullptr},
    {u" COM3", ERROR_FILE_NOT_FOUND, nullptr},
    {u"LPT1:", ERROR_FILE_NOT_FOUND, nullptr},
    {u"ttyS0", ERROR_FILE_NOT_FOUND, nullptr},
    {u"dev/ttyS0", ERROR_FILE_NOT_FOUND, nullptr},
    {u"", ERROR_FILE_NOT_FOUND, nullptr},
    {u"/dev/\xd800x", ERROR_INVALID_NAME, nullptr},  // an unpaired surrogate
};

TEST(SerialNames, ResolveToDevicePaths) {
    for (const NameCase& c : kNames) {
        std::string path = "untouched";
        EXPECT_EQ(qp::ResolveSerialDeviceName(c.name, &path), static_cast<DWORD>(c.error))
            << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)).c_str();
        if (c.path) {
            EXPECT_EQ(path, c.path);
        }
    }
}

// The port names both backends read alike; only the highest number differs (9 here, 255
// on Windows).
TEST(SerialNames, ComNumbersUpToEachBackendsHighest) {
    const struct {
        const char16_t* name;
        int upTo9;
        int upTo255;
    } cases[] = {
        {u"COM1", 1, 1},       {u"com9:", 9, 9},       {u"CoM4:", 4, 4},      {u"COM10", 0, 10},
        {u"COM99:", 0, 99},    {u"COM255", 0, 255},    {u"COM256:", 0, 0},    {u"COM1000", 0, 0},
        {u"COM0", 0, 0},       {u"COM01", 0, 0},       {u"COM007:", 0, 0},    {u"COM", 0, 0},
        {u"COM:", 0, 0},       {u"COM3::", 0, 0},      {u"COM3 ", 0, 0},      {u" COM3", 0, 0},
        {u"COM3x", 0, 0},      {u"CON3", 0, 0},        {u"LPT1:", 0, 0},      {u"\\\\.\\COM3", 0, 0},
        {u"COM\uff13", 0, 0},  // a fullwidth digit is no digit
        {u"", 0, 0},
    };
    for (const auto& c : cases) {
        std::string name(c.name, c.name + std::char_traits<char16_t>::length(c.name));
        EXPECT_EQ(qp::ComPortNumber(c.name, 9), c.upTo9) << name;
        EXPECT_EQ(qp::ComPortNumber(c.name, 255), c.upTo255) << name;
    }
    EXPECT_EQ(qp::ComPortNumber(nullptr, 255), 0);
}

TEST(SerialNames, TheDeviceMapNamesEachPortWithItsColon) {
    const struct {
        int n;
        const char16_t* value;
    } cases[] = {{1, u"COM1:"}, {9, u"COM9:"}, {10, u"COM10:"}, {255, u"COM255:"}};
    for (const auto& c : cases) EXPECT_EQ(qp::ComPortMapValue(c.n), c.value) << c.n;
}

TEST(SerialNames, RefusedNamesFailTheOpen) {
    for (const char16_t* name : {u"COM10", u"LPT1:", u"ttyS0"}) {
        SetLastError(0);
        EXPECT_EQ(CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    }
}

// The line is taken once, and cut to the buffer between characters, never inside one.
TEST(SerialOpen, TheFailedOpensLineIsCutBetweenCharacters) {
    const char16_t* name = u"/dev/quillon-\U0001F600";  // "Device /dev/quillon-" and a surrogate pair
    const struct {
        DWORD chars;
        DWORD length;
    } cases[] = {{21, 20}, {22, 20}, {23, 22}};
    for (const auto& c : cases) {
        ASSERT_EQ(CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
        WCHAR detail[64];
        EXPECT_EQ(GetCommOpenFailureDetail(detail, c.chars), c.length) << c.chars;
        EXPECT_EQ(std::u16string(detail), std::u16string(name).substr(0, c.length - 7).insert(0, u"Device ")) << c.chars;
        EXPECT_EQ(GetCommOpenFailureDetail(detail, 64), 0u) << "taken once";
    }
}

TEST(SerialOpen, MissingDeviceIsFileNotFound) {
    for (std::string path : {qtest::ScratchPath("no-such-device"), std::string("/dev/pts/999999"),
                             qtest::ScratchPath("no-folder/ttyS0")}) {
        SetLastError(0);
        EXPECT_EQ(OpenPort(path), INVALID_HANDLE_VALUE) << path;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << path;
    }
}

// The test suite runs as root in CI, where TIOCEXCL alone would let a second opener in.
TEST(SerialOpen, ExclusiveOpenKeepsEveryoneElseOut) {
    qtest::PtyPair pty;
    HANDLE first = OpenPort(pty.SlavePath());
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    for (DWORD share : {0u, FILE_SHARE_READ | FILE_SHARE_WRITE}) {
        SetLastError(0);
        EXPECT_EQ(OpenPort(pty.SlavePath(), share), INVALID_HANDLE_VALUE) << "share " << share;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    // A descriptor someone else keeps on the tty must not keep it locked after the close.
    pty.HoldSlave();
    ASSERT_TRUE(CloseHandle(first));
    HANDLE again = OpenPort(pty.SlavePath());
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    if (qtest::IsRoot()) {
        // Root passes TIOCEXCL: only the flock can have refused the opener above.
        int fd = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        EXPECT_GE(fd, 0);
        if (fd >= 0) close(fd);
    }
    CloseHandle(again);
}

TEST(SerialOpen, SharedOpenersExcludeAnExclusiveOne) {
    qtest::PtyPair pty;
    HANDLE a = OpenPort(pty.SlavePath(), FILE_SHARE_READ | FILE_SHARE_WRITE);
    HANDLE b = OpenPort(pty.SlavePath(), FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_NE(a, INVALID_HANDLE_VALUE);
    EXPECT_NE(b, INVALID_HANDLE_VALUE);
    SetLastError(0);
    EXPECT_EQ(OpenPort(pty.SlavePath()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(a);
    CloseHandle(b);
}

TEST(SerialOpen, PathThatIsNotATtyOpensButHasNoLine) {
    std::string file = qtest::ScratchPath("plain-file");
    int fd = open(file.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "abc", 3), 3);
    close(fd);
    HANDLE h = OpenPort(file);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DCB dcb;
    dcb.DCBlength = sizeof dcb;
    SetLastError(0);
    EXPECT_FALSE(GetCommState(h, &dcb));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    EXPECT_FALSE(SetCommState(h, &dcb));
    // Reading to the end of a file is no hang-up: TRUE, then 0 bytes.
    char buf[8];
    DWORD n = 99;
    EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 3u);
    EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(CloseHandle(h));
}

// What `stty -F` does: open the device, set its termios, close it again.
void SetOnTheDevice(const std::string& path, tcflag_t iflow, tcflag_t cflow) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    struct termios t {};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    t.c_iflag = (t.c_iflag & ~(IXON | IXOFF)) | iflow;
    t.c_cflag = (t.c_cflag & ~CRTSCTS) | cflow;
    EXPECT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
    close(fd);
}

// The open makes the line raw but leaves its flow control alone: a port the program sets up
// with handshake 0 keeps what the driver or the user chose, and the DCB says so.
TEST(SerialOpen, FlowControlTheLineHadSurvivesTheOpen) {
    struct Case {
        const char* what;
        tcflag_t iflow, cflow;
    } cases[] = {
        {"XON/XOFF both ways", IXON | IXOFF, 0},
        {"XON/XOFF on output only", IXON, 0},
        {"XON/XOFF on input only", IXOFF, 0},
        {"RTS/CTS", 0, CRTSCTS},
        {"all of them", IXON | IXOFF, CRTSCTS},
        {"none", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qtest::PtyPair pty;
        SetOnTheDevice(pty.SlavePath(), c.iflow, c.cflow);
        HANDLE h = OpenPort(pty.SlavePath());
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        struct termios line = serialtest::LineTermios(pty);
        EXPECT_EQ(line.c_iflag & (IXON | IXOFF), c.iflow);
        EXPECT_EQ(line.c_cflag & CRTSCTS, c.cflow);
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        ASSERT_TRUE(GetCommState(h, &dcb));
        EXPECT_EQ(dcb.fOutX != 0, (c.iflow & IXON) != 0);
        EXPECT_EQ(dcb.fInX != 0, (c.iflow & IXOFF) != 0);
        EXPECT_EQ(dcb.fOutxCtsFlow != 0, c.cflow != 0);
        EXPECT_EQ(dcb.fRtsControl == RTS_CONTROL_HANDSHAKE, c.cflow != 0);
        // Handing that DCB back, as the program does for handshake 0, changes none of it.
        ASSERT_TRUE(SetCommState(h, &dcb));
        line = serialtest::LineTermios(pty);
        EXPECT_EQ(line.c_iflag & (IXON | IXOFF), c.iflow);
        EXPECT_EQ(line.c_cflag & CRTSCTS, c.cflow);
        CloseHandle(h);
    }
}

// A line set up for a terminal (echo, CR/LF translation, signals) must pass the program's
// bytes through untouched once it is opened. Its flow control is another matter (above).
TEST(SerialOpen, LineIsRawAfterOpen) {
    qtest::PtyPair pty;
    struct termios cooked = serialtest::LineTermios(pty);
    cooked.c_iflag |= ICRNL | INLCR;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
    serialtest::SetLineTermios(pty, cooked);

    HANDLE h = OpenPort(pty.SlavePath());
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(serialtest::SetImmediateReads(h));
    const std::string in("4711\r\n\x03\x13\x1a\x7f\xff", 11);
    pty.Send(in);
    EXPECT_EQ(serialtest::ReadAvailable(h, in.size()), in);

    const std::string out("hello\r\n\n\r\x11", 10);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, out.data(), static_cast<DWORD>(out.size()), &written, nullptr));
    EXPECT_EQ(written, out.size());
    // Exactly the bytes written, and no echo of what came in before them.
    EXPECT_EQ(pty.Receive(out.size()), out);
    EXPECT_EQ(pty.Drain(), "");
    CloseHandle(h);
}

TEST(SerialOpen, CallsOnAClosedHandleFailCleanly) {
    qtest::PtyPair pty;
    HANDLE h = OpenPort(pty.SlavePath());
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(CloseHandle(h));
    char buf[4];
    DWORD n = 0, mask = 0;
    DCB dcb{};
    COMMTIMEOUTS to{};
    const std::pair<const char*, std::function<BOOL()>> calls[] = {
        {"ReadFile", [&] { return ReadFile(h, buf, 1, &n, nullptr); }},
        {"WriteFile", [&] { return WriteFile(h, "x", 1, &n, nullptr); }},
        {"GetCommState", [&] { return GetCommState(h, &dcb); }},
        {"SetCommState", [&] { return SetCommState(h, &dcb); }},
        {"GetCommTimeouts", [&] { return GetCommTimeouts(h, &to); }},
        {"SetCommTimeouts", [&] { return SetCommTimeouts(h, &to); }},
        {"SetCommMask", [&] { return SetCommMask(h, EV_RXCHAR); }},
        {"WaitCommEvent", [&] { return WaitCommEvent(h, &mask, nullptr); }},
        {"PurgeComm", [&] { return PurgeComm(h, PURGE_RXCLEAR); }},
        {"CloseHandle", [&] { return CloseHandle(h); }},
    };
    for (const auto& c : calls) {
        SetLastError(0);
        EXPECT_FALSE(c.second()) << c.first;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << c.first;
    }
}

}  // namespace
