// The settings record and the option tables of the Options dialog.
#pragma once

#include <atomic>

#include "platform/wince.h"

struct WedgeSettingsRecord {
    WCHAR portName[32];  // at most 31 characters; every writer terminates it
    DWORD baudRate;
    BYTE dataBits;
    BYTE parity;    // NOPARITY .. SPACEPARITY
    BYTE stopBits;  // ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS
    BYTE handshake;  // 1 Xon/Xoff, 2 Hardware, 3 None; other codes leave flow control alone
    // Read by the reader for every byte while the UI thread may write it, so atomic.
    std::atomic<BYTE> sendCharByChar;  // 1: type each byte at once; 0: type whole lines
};

// The one settings record, with its start-up values until LoadSettings runs.
extern WedgeSettingsRecord WedgeSettings;

struct BaudRateOption {
    WCHAR label[16];
    DWORD value;
};

struct SerialOption {
    WCHAR label[15];
    BYTE value;
};

constexpr int kBaudRateOptionCount = 5;
constexpr int kDataBitsOptionCount = 3;
constexpr int kParityOptionCount = 5;
constexpr int kStopBitsOptionCount = 3;
constexpr int kHandshakeOptionCount = 3;

extern const BaudRateOption BaudRateOptions[kBaudRateOptionCount];
extern const SerialOption DataBitsOptions[kDataBitsOptionCount];
extern const SerialOption ParityOptions[kParityOptionCount];
extern const SerialOption StopBitsOptions[kStopBitsOptionCount];
extern const SerialOption HandshakeOptions[kHandshakeOptionCount];
