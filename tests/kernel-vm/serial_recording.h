// What the serial tests on the test machine recorded (record-serial-in-vm), read back.
#pragma once

#include <map>
#include <string>

namespace vmtest {

// The whole file; empty when it is not there.
std::string ReadRecorded(const std::string& path);

// The text a log of key events (QUILLON_KEYS=log: "down 0x41 A" lines) types: letters with
// or without Shift, digits, and Return as "\n". Any other key comes out as "<0xNN>", so that
// nothing typed is lost from view.
std::string TypedText(const std::string& keyLog);

// "WHAT ANSWER" lines as a map; an event that came twice keeps its last answer.
std::map<std::string, std::string> ReadEvents(const std::string& path);

}  // namespace vmtest
