// quillon-scanner: the thread that shows what the program sends to the device.
#pragma once

#include <string>
#include <thread>

// Reads the device end, prints each chunk as one "recv" line on stdout, and counts the
// program's greetings ("hello" CR LF CR LF).
class Monitor {
public:
    ~Monitor() { Stop(); }
    bool Start(int master);
    void Stop();
    // Readable once a greeting has come on the line watched now.
    int GreetingFd() const { return greetFd_; }

private:
    void Run(int master);
    std::thread thread_;
    int stopFd_ = -1;
    int greetFd_ = -1;
};

// Writes one line to stdout and flushes it; safe from any thread.
void PrintLine(const std::string& text);
