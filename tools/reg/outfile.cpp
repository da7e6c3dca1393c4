// quillon-reg: output files, replaced whole or written through, never destroyed.
#include "tools/reg/outfile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace reg {
namespace {

// Resolves an output path to the file behind its links, then writes it either through a temporary
// file or directly. FindOutputTarget fills the OutputTarget that Output::Open relies on, so it has
// to come first; Write then collects bytes, Flush passes them on and Finish settles the result.
// The first failure is kept in step_ and cause_, and later writes and the rename are skipped until
// Finish reports it. The destructor closes and unlinks whatever Finish did not get to.
bool Failed(const OutputTarget& t, const std::string& why, std::string* error) {
    *error = "Cannot write " + t.given + ": " + why;
    return false;
}

// Reads errno, so no other call may come between the failure and this one unless errno is put back
// first.
bool FailedErrno(const OutputTarget& t, const char* step, std::string* error) {
    return Failed(t, std::string(step) + std::strerror(errno), error);
}

std::string Folder(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A descriptor we were handed may be non-blocking (a pipe another program set up so):
// then a full one is waited on, its flags being shared and not ours to change.
bool WriteAll(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            struct pollfd p = {fd, POLLOUT, 0};
            if (poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
            return false;
        }
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The descriptor a path names: /dev/fd/N, /proc/self/fd/N, or /proc/<our pid>/fd/N; -1
// for any other path. These are links to what the descriptor holds, which for a pipe or a
// socket is no path at all ("pipe:[1234]").
int NamedDescriptor(const std::string& path) {
    std::string number;
    for (const std::string& folder : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                      "/proc/" + std::to_string(getpid()) + "/fd/"})
        if (path.compare(0, folder.size(), folder) == 0) number = path.substr(folder.size());
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::atoi(number.c_str());
}

bool FindDescriptorTarget(int fd, OutputTarget* target, std::string* error) {
    target->descriptor = fd;
    if (fstat(fd, &target->st) != 0) return FailedErrno(*target, "", error);
    target->exists = true;
    target->regular = false;
    if (S_ISDIR(target->st.st_mode)) return Failed(*target, "it is a folder", error);
    return true;
}

}  // namespace

bool FindOutputTarget(const std::string& given, OutputTarget* target, std::string* error) {
    target->given = given;
    target->path = given;
    if (given == "-") return FindDescriptorTarget(STDOUT_FILENO, target, error);
    for (int links = 0;; ++links) {
        int fd = NamedDescriptor(target->path);
        if (fd >= 0) return FindDescriptorTarget(fd, target, error);
        if (lstat(target->path.c_str(), &target->st) != 0) {
            if (errno != ENOENT) return FailedErrno(*target, "", error);
            target->exists = false;  // made there, also at the end of a dangling link
            target->regular = true;
            return true;
        }
        if (!S_ISLNK(target->st.st_mode)) break;
        if (links == 40) {
            errno = ELOOP;
            return FailedErrno(*target, "", error);
        }
        char buffer[PATH_MAX];
        ssize_t n = readlink(target->path.c_str(), buffer, sizeof buffer);
        if (n < 0 || n == static_cast<ssize_t>(sizeof buffer)) {
            if (n >= 0) errno = ENAMETOOLONG;
            return FailedErrno(*target, "", error);
        }
        std::string next(buffer, static_cast<size_t>(n));
        target->path = !next.empty() && next[0] == '/' ? next : Folder(target->path) + "/" + next;
    }
    target->exists = true;
    mode_t type = target->st.st_mode & S_IFMT;
    target->regular = type == S_IFREG;
    if (type == S_IFREG || type == S_IFCHR || type == S_IFIFO) return true;
    return Failed(*target,
                  type == S_IFDIR    ? "it is a folder"
                  : type == S_IFBLK  ? "it is a block device"
                  : type == S_IFSOCK ? "it is a socket"
                                     : "it is not a file",
                  error);
}

Output::~Output() {
    if (fd_ >= 0) close(fd_);
    if (!temporary_.empty()) unlink(temporary_.c_str());
}

// Saves errno at once, as later calls may change it. An empty step still counts as a failure: the
// test is for a null pointer.
bool Output::Fail(const char* step) {
    if (!step_) {
        step_ = step;
        cause_ = errno;
    }
    return false;
}

bool Output::Open(const OutputTarget& t, std::string* error) {
    target_ = &t;
    if (t.descriptor >= 0) {
        fd_ = fcntl(t.descriptor, F_DUPFD_CLOEXEC, 0);  // ours to close; the descriptor stays
        if (fd_ < 0) return FailedErrno(t, "", error);
        signal(SIGPIPE, SIG_IGN);
        return true;
    }
    if (t.regular) {
        std::string temporary = t.path + ".quillon-reg-XXXXXX";
        fd_ = mkstemp(&temporary[0]);  // 0600 until the mode below
        if (fd_ < 0) return FailedErrno(t, "cannot make a new file beside it: ", error);
        temporary_ = temporary;
        mode_t mode;
        if (t.exists) {
            mode = t.st.st_mode & 07777;
            // Owner first: a change of owner clears the set-id bits that the mode then puts back.
            struct stat mine;
            if (fstat(fd_, &mine) != 0) Fail("");
            if (!step_ && (mine.st_uid != t.st.st_uid || mine.st_gid != t.st.st_gid) &&
                fchown(fd_, t.st.st_uid, t.st.st_gid) != 0)
                Fail("cannot give the new file the owner of the old one: ");
        } else {
            mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
        }
        if (!step_ && fchmod(fd_, mode) != 0) Fail("cannot give the new file its mode: ");
        if (!step_) return true;
        errno = cause_;
        return FailedErrno(t, step_, error);
    }
    // Non-blocking, so that a FIFO without a reader fails instead of waiting for one, and a
    // tty does not wait for its carrier.
    fd_ = open(t.path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0 && errno == ENXIO && S_ISFIFO(t.st.st_mode)) return Failed(t, "no process reads from the FIFO", error);
    if (fd_ < 0) return FailedErrno(t, "", error);
    struct stat now;
    if (fstat(fd_, &now) != 0 || now.st_dev != t.st.st_dev || now.st_ino != t.st.st_ino)
        return Failed(t, "it was replaced while being opened", error);
    int flags = fcntl(fd_, F_GETFL);
    if (flags < 0 || fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) return FailedErrno(t, "", error);
    // A reader that goes away makes the write fail with EPIPE rather than end the process.
    signal(SIGPIPE, SIG_IGN);
    return true;
}

void Output::Write(const std::string& bytes) {
    if (step_) return;
    buffer_ += bytes;
    if (buffer_.size() >= 64 * 1024) Flush();
}

bool Output::Flush() {
    if (!step_ && !WriteAll(fd_, buffer_)) Fail("");
    buffer_.clear();
    return !step_;
}

bool Output::Finish(std::string* error) {
    Flush();
    if (!step_ && target_->regular && fsync(fd_) != 0) Fail("");
    if (close(fd_) != 0) Fail("");
    fd_ = -1;
    // The rename comes last, after fsync and close succeeded, so that incomplete contents never
    // take the old file's place.
    if (!step_ && !temporary_.empty()) {
        if (rename(temporary_.c_str(), target_->path.c_str()) != 0) Fail("cannot put the new file in its place: ");
        else temporary_.clear();
    }
    if (!step_) return true;
    errno = cause_;
    return FailedErrno(*target_, step_, error);
}

}  // namespace reg
