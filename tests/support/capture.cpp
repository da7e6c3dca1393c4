// Test support: capturing stderr.
#include "tests/support/capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/common/debug_output.h"
#include "tests/support/test_env.h"

namespace qtest {

DebugOutputCapture::DebugOutputCapture() {
    qp::FlushDebugOutput();  // a run an earlier test began swallows none of this one's texts
    static int serial = 0;
    path_ = ScratchPath("stderr-" + std::to_string(++serial) + ".txt");
    fflush(stderr);
    savedStderr_ = dup(STDERR_FILENO);
    int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
}

DebugOutputCapture::~DebugOutputCapture() {
    fflush(stderr);
    dup2(static_cast<int>(savedStderr_), STDERR_FILENO);
    close(static_cast<int>(savedStderr_));
}

std::string DebugOutputCapture::Text() const { return ReadWholeFile(path_); }

}  // namespace qtest
