// Test support on Windows: capturing the debug output, which the backend writes to the
// standard error handle.
#include "tests/support/capture.h"

#include <cstdlib>

#include "platform/wince.h"
#include "platform/common/debug_output.h"
#include "tests/support/test_env.h"

namespace qtest {

DebugOutputCapture::DebugOutputCapture() {
    if (std::getenv("QUILLON_TEST_CHILD") != nullptr) return;
    DWORD error = GetLastError();  // the test's, which the calls below would change
    qp::FlushDebugOutput();  // a run an earlier test began swallows none of this one's texts
    static int serial = 0;
    path_ = ScratchPath("stderr-" + std::to_string(++serial) + ".txt");
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};  // a child of RunInChild writes here too
    HANDLE file = CreateFileA(path_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) std::abort();
    savedStderr_ = reinterpret_cast<std::intptr_t>(GetStdHandle(STD_ERROR_HANDLE));
    SetStdHandle(STD_ERROR_HANDLE, file);
    SetLastError(error);
}

DebugOutputCapture::~DebugOutputCapture() {
    if (path_.empty()) return;
    DWORD error = GetLastError();
    HANDLE file = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(savedStderr_));
    CloseHandle(file);
    SetLastError(error);
}

std::string DebugOutputCapture::Text() const { return ReadWholeFile(path_); }

}  // namespace qtest
