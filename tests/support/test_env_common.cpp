// Test support on either backend: waiting on conditions and scoped environment variables.
#include <cstdlib>
#include <thread>

#include "tests/support/test_env.h"

namespace qtest {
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

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    SetVariable(name_, value);
}

ScopedEnv::~ScopedEnv() { SetVariable(name_, had_ ? old_.c_str() : nullptr); }

}  // namespace qtest
