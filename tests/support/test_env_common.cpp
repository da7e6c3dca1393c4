// Test support on either backend: waiting on conditions and scoped environment variables.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/test_env.h"

namespace qtest {

std::string MakeScratch();  // each platform's own

namespace {

void SetVariable(const std::string& name, const char* value) {
#if defined(_WIN32)
    _putenv_s(name.c_str(), value != nullptr ? value : "");  // "" unsets it there
#else
    if (value != nullptr)
        setenv(name.c_str(), value, 1);
    else
        unsetenv(name.c_str());
#endif
}

}  // namespace

const std::string& ScratchDir() {
    // The first call creates the folder and sets the environment; later calls return the same
    // name. The string is never deleted, so exit routines can still use it.
    static const std::string* dir = new std::string(MakeScratch());
    return *dir;
}

std::string ScratchPath(const std::string& name) { return ScratchDir() + "/" + name; }

void RemoveScratch() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, and the result is ignored: a
    // folder that cannot be removed does not change the test result.
    std::filesystem::remove_all(ScratchDir(), ec);
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that did not open adds nothing to the stream, so the result is empty, the same as for
    // an empty file.
    s << in.rdbuf();
    return s.str();
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // The condition is tested before the deadline, so it runs at least once even with a limit
        // of zero.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    // The value is copied because the pointer from getenv may no longer be valid once the variable
    // is changed.
    if (had_) old_ = old;
    SetVariable(name_, value);
}

// had_ tells a variable that was empty from one that was unset; null makes SetVariable unset it.
ScopedEnv::~ScopedEnv() { SetVariable(name_, had_ ? old_.c_str() : nullptr); }

}  // namespace qtest
