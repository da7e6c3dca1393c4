// The settings record and the option tables.
#include "settings/settings.h"

WedgeSettingsRecord WedgeSettings = {TEXT("COM4:"), 57600, 8, NOPARITY, ONESTOPBIT, 3, {0}};

const BaudRateOption BaudRateOptions[kBaudRateOptionCount] = {
    {TEXT("9600"), 9600}, {TEXT("19200"), 19200}, {TEXT("38400"), 38400}, {TEXT("57600"), 57600}, {TEXT("115200"), 115200},
};

const SerialOption DataBitsOptions[kDataBitsOptionCount] = {
    {TEXT("7 Bit"), 7}, {TEXT("8 Bit"), 8}, {TEXT("16 Bit"), 16},
};

// The labels are the names of the parity and stop-bit constants, shown as they are.
const SerialOption ParityOptions[kParityOptionCount] = {
    {TEXT("NOPARITY"), 0}, {TEXT("ODDPARITY"), 1}, {TEXT("EVENPARITY"), 2}, {TEXT("MARKPARITY"), 3}, {TEXT("SPACEPARITY"), 4},
};

const SerialOption StopBitsOptions[kStopBitsOptionCount] = {
    {TEXT("ONESTOPBIT"), 0}, {TEXT("ONE5STOPBITS"), 1}, {TEXT("TWOSTOPBITS"), 2},
};

// Handshake codes start at 1; 0 is no choice of the dialog.
const SerialOption HandshakeOptions[kHandshakeOptionCount] = {
    {TEXT("Xon/Xoff"), 1}, {TEXT("Hardware"), 2}, {TEXT("None"), 3},
};
