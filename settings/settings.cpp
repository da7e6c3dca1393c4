// The settings record and the option tables.
#include "settings/settings.h"

WedgeSettingsRecord WedgeSettings = {u"COM4:", 57600, 8, NOPARITY, ONESTOPBIT, 3, {0}};

const BaudRateOption BaudRateOptions[kBaudRateOptionCount] = {
    {u"9600", 9600}, {u"19200", 19200}, {u"38400", 38400}, {u"57600", 57600}, {u"115200", 115200},
};

const SerialOption DataBitsOptions[kDataBitsOptionCount] = {
    {u"7 Bit", 7}, {u"8 Bit", 8}, {u"16 Bit", 16},
};

// The labels are the names of the parity and stop-bit constants, shown as they are.
const SerialOption ParityOptions[kParityOptionCount] = {
    {u"NOPARITY", 0}, {u"ODDPARITY", 1}, {u"EVENPARITY", 2}, {u"MARKPARITY", 3}, {u"SPACEPARITY", 4},
};

const SerialOption StopBitsOptions[kStopBitsOptionCount] = {
    {u"ONESTOPBIT", 0}, {u"ONE5STOPBITS", 1}, {u"TWOSTOPBITS", 2},
};

// Handshake codes start at 1; 0 is no choice of the dialog.
const SerialOption HandshakeOptions[kHandshakeOptionCount] = {
    {u"Xon/Xoff", 1}, {u"Hardware", 2}, {u"None", 3},
};
