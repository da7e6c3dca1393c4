// The settings record's start-up values and the option tables the Options dialog offers.
#include <gtest/gtest.h>

#include <string>

#include "settings/settings.h"

namespace {

// Pins the start-up contents of WedgeSettings and the rows of the five option tables. The first
// test reads the global record without resetting it, so it needs a process in which nothing has
// left that record changed. The second turns each table into one line of text with Rows and
// compares the whole line, so order, labels and values are checked together.
TEST(SettingsRecord, StartsWithTheValuesInForceWhenNoKeyCanBeOpened) {
    EXPECT_EQ(WSTRING(WedgeSettings.portName), TEXT("COM4:"));
    EXPECT_EQ(WedgeSettings.baudRate, 57600u);
    EXPECT_EQ(WedgeSettings.dataBits, 8);
    EXPECT_EQ(WedgeSettings.parity, NOPARITY);
    EXPECT_EQ(WedgeSettings.stopBits, ONESTOPBIT);
    EXPECT_EQ(WedgeSettings.handshake, 3);
    EXPECT_EQ(WedgeSettings.sendCharByChar.load(), 0);
    EXPECT_EQ(sizeof WedgeSettings.portName / sizeof(WCHAR), 32u);
}

// A template because the tables' row types differ, down to the label's length. Labels are narrowed
// character by character, which suits plain ASCII text.
template <class Row>
std::string Rows(const Row* rows, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        for (const WCHAR* p = rows[i].label; *p; ++p) out += static_cast<char>(*p);
        out += "=" + std::to_string(rows[i].value) + (i + 1 < n ? " " : "");
    }
    return out;
}

TEST(SettingsRecord, OptionTablesHoldTheirRowsInOrder) {
    EXPECT_EQ(Rows(BaudRateOptions, kBaudRateOptionCount), "9600=9600 19200=19200 38400=38400 57600=57600 115200=115200");
    EXPECT_EQ(Rows(DataBitsOptions, kDataBitsOptionCount), "7 Bit=7 8 Bit=8 16 Bit=16");
    EXPECT_EQ(Rows(ParityOptions, kParityOptionCount),
              "NOPARITY=0 ODDPARITY=1 EVENPARITY=2 MARKPARITY=3 SPACEPARITY=4");
    EXPECT_EQ(Rows(StopBitsOptions, kStopBitsOptionCount), "ONESTOPBIT=0 ONE5STOPBITS=1 TWOSTOPBITS=2");
    EXPECT_EQ(Rows(HandshakeOptions, kHandshakeOptionCount), "Xon/Xoff=1 Hardware=2 None=3");
    // Capacities in characters, terminator included.
    EXPECT_EQ(sizeof BaudRateOptions[0].label / sizeof(WCHAR), 16u);
    EXPECT_EQ(sizeof DataBitsOptions[0].label / sizeof(WCHAR), 15u);
}

}  // namespace
