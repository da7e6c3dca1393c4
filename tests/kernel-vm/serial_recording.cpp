// What the serial tests on the test machine recorded, read back.
#include "tests/kernel-vm/serial_recording.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace vmtest {

std::string ReadRecorded(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::string TypedText(const std::string& keyLog) {
    std::istringstream lines(keyLog);
    std::string line, text;
    bool shift = false;
    while (std::getline(lines, line)) {
        char direction[8] = {0};
        unsigned vk = 0;
        if (std::sscanf(line.c_str(), "%7s 0x%x", direction, &vk) != 2) continue;
        bool down = std::string(direction) == "down";
        if (vk == 0x10 || vk == 0xA0 || vk == 0xA1) {
            shift = down;
            continue;
        }
        if (!down) continue;
        if (vk >= 'A' && vk <= 'Z') {
            text += static_cast<char>(shift ? vk : vk - 'A' + 'a');
        } else if (vk >= '0' && vk <= '9' && !shift) {
            text += static_cast<char>(vk);
        } else if (vk == 0x0D) {
            text += '\n';
        } else {
            char other[16];
            std::snprintf(other, sizeof other, "<0x%02X>", vk);
            text += other;
        }
    }
    return text;
}

std::map<std::string, std::string> ReadEvents(const std::string& path) {
    std::map<std::string, std::string> events;
    std::istringstream lines(ReadRecorded(path));
    std::string line;
    while (std::getline(lines, line)) {
        size_t space = line.find(' ');
        if (space != std::string::npos) events[line.substr(0, space)] = line.substr(space + 1);
    }
    return events;
}

}  // namespace vmtest
