// Quillon Linux backend: device names and opening a serial port.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/com_names.h"
#include "platform/common/wide_text.h"
#include "platform/linux/serial/devmap.h"
#include "platform/linux/kernel_objects/errors.h"
#include "platform/linux/kernel_objects/kthread.h"
#include "platform/linux/serial/serial.h"
#include "platform/wince/backends.h"
#include "platform/wince/crt.h"

namespace qp {
namespace {

bool ToUtf8(LPCWSTR text, std::string* out) {
    size_t need = wcstombs(nullptr, text, 0);
    if (need == static_cast<size_t>(-1)) return false;
    std::vector<char> buf(need + 1);
    wcstombs(buf.data(), text, buf.size());
    out->assign(buf.data(), need);
    return true;
}

// Raw line: no echo, no CR/LF translation, no signals, 8-bit clean. Speed, character
// format and flow control (XON/XOFF and RTS/CTS) stay as the driver or stty left them, so
// that GetCommState reports what the line is really set to and a DCB that does not touch
// flow control keeps it; only SetCommState changes them. VMIN 1 makes a read with nothing
// waiting fail with EAGAIN, so that a read of 0 bytes always means a hang-up.
bool MakeRaw(int fd, struct termios* t) {
    t->c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXANY | IUCLC | IMAXBEL);
    t->c_oflag &= ~OPOST;
    t->c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN | TOSTOP);
    t->c_cflag |= CLOCAL | CREAD;
    t->c_cc[VMIN] = 1;
    t->c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, t) == 0;
}

// A device that is not there at all comes back from open() in several ways.
DWORD OpenError(int err) {
    switch (err) {
        case ENOENT:
        case ENXIO:
        case ENODEV:
        case EIO:
        case ENOTDIR: return ERROR_FILE_NOT_FOUND;
        default: return Win32ErrorFromErrno(err);
    }
}

WSTRING ToWide(const std::string& text) {
    WSTRING wide(Utf8ToWide(nullptr, text.c_str(), 0), 0);
    Utf8ToWide(&wide[0], text.c_str(), wide.size());
    return wide;
}

std::string GroupOf(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return "";
    struct group* g = getgrgid(st.st_gid);
    return g != nullptr ? g->gr_name : "";
}

// Whether the group database gives the user the group while this process lacks it.
bool MemberSinceThisLogin(const std::string& group) {
    struct group* g = getgrnam(group.c_str());
    struct passwd* pw = getpwuid(getuid());
    if (g == nullptr || pw == nullptr) return false;
    gid_t wanted = g->gr_gid;
    std::string user = pw->pw_name;
    gid_t primary = pw->pw_gid;
    std::vector<gid_t> listed(64);
    int n = static_cast<int>(listed.size());
    if (getgrouplist(user.c_str(), primary, listed.data(), &n) < 0) {
        listed.resize(static_cast<size_t>(n));
        if (getgrouplist(user.c_str(), primary, listed.data(), &n) < 0) return false;
    }
    listed.resize(static_cast<size_t>(n));
    if (std::find(listed.begin(), listed.end(), wanted) == listed.end()) return false;
    if (getegid() == wanted) return false;
    int have = getgroups(0, nullptr);
    if (have < 0) return false;
    std::vector<gid_t> held(static_cast<size_t>(have) + 1);
    have = getgroups(static_cast<int>(held.size()), held.data());
    if (have < 0) return false;
    held.resize(static_cast<size_t>(have));
    return std::find(held.begin(), held.end(), wanted) == held.end();
}

// What the last failed open of this thread tried and what would mend it, for the error
// report that follows: "Device /dev/ttyS3 (COM4:): <why>", or what is wrong with the name.
void NoteOpenFailure(LPCWSTR name, const std::string& path, int err, bool inUse) {
    std::string given;
    if (!ToUtf8(name, &given)) {
        NoteCommOpenFailure(TEXT("Port name: it cannot be written as a file path"));
        return;
    }
    if (path.empty()) {
        NoteCommOpenFailure(TEXT("Port name \"") + WSTRING(name) +
                            TEXT("\": no such port; give a device path (/dev/...) or COM1: to ") +
                            ComPortMapValue(kHighestComPort));
        return;
    }
    if (inUse) {
        NoteCommOpenFailure(DeviceOpenFailure(name, ToWide(path), kPortInUse));
        return;
    }
    std::string why;
    if (err == EACCES || err == EPERM) {
        std::string group = GroupOf(path);
        why = "permission denied";
        if (group.empty() || group == "root") {
            // No group to name: root's devices are not for users.
        } else if (MemberSinceThisLogin(group)) {
            // The group's list names the user, but this process started before it did: a
            // new group reaches only what a new login (or a new service manager) starts.
            why += ": the user is in the \"" + group +
                   "\" group, but since after this program's session began; log out, and log in again "
                   "after ten seconds or more (for a user unit with linger: sudo systemctl restart user@" +
                   std::to_string(getuid()) + ".service)";
        } else {
            why += ": add the user to the \"" + group + "\" group (sudo usermod -aG " + group +
                   " $USER), then log out, and log in again after ten seconds or more";
        }
    } else if (err == ENOENT || err == ENOTDIR) {
        why = "no such device; is it plugged in?";
    } else if (err == ENXIO || err == ENODEV || err == EIO) {
        why = "the device does not answer (no hardware behind it?)";
    } else {
        why = std::strerror(err);
    }
    NoteCommOpenFailure(DeviceOpenFailure(name, ToWide(path), ToWide(why).c_str()));
}

}  // namespace

// A bare name in the map ("ttyUSB0") is taken to mean a device under /dev; a path is never
// resolved against the working folder.
DWORD ResolveSerialDeviceName(LPCWSTR name, std::string* path) {
    if (name == nullptr || path == nullptr) return ERROR_INVALID_PARAMETER;
    if (name[0] == u'/') return ToUtf8(name, path) ? ERROR_SUCCESS : ERROR_INVALID_NAME;
    int n = ComPortNumber(name, kHighestComPort);
    if (n == 0) return ERROR_FILE_NOT_FOUND;
    std::string mapped;
    if (LookupMappedDevice(n, &mapped) && !mapped.empty()) {
        *path = mapped[0] == '/' ? mapped : "/dev/" + mapped;
    } else {
        *path = "/dev/ttyS" + std::to_string(n - 1);
    }
    return ERROR_SUCCESS;
}

}  // namespace qp

// Differs from Windows: only existing devices and files are opened (OPEN_EXISTING), never
// created; flags and security attributes are ignored, so there is no overlapped I/O. Share
// mode 0 takes an exclusive flock beside TIOCEXCL, because root passes TIOCEXCL; any other
// share mode takes a shared flock, which still keeps an exclusive opener out. The open never
// blocks, whatever the modem lines say.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition, DWORD, HANDLE) {
    std::string path;
    qp::ClearCommOpenFailure();
    DWORD err = qp::ResolveSerialDeviceName(lpFileName, &path);
    if (err != ERROR_SUCCESS) {
        if (lpFileName != nullptr) qp::NoteOpenFailure(lpFileName, "", 0, false);
        SetLastError(err);
        return INVALID_HANDLE_VALUE;
    }
    if (qp::FaultInjected(qp::Fault::OpenFindsNoDevice)) {
        qp::NoteOpenFailure(lpFileName, path, ENOENT, false);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (dwCreationDisposition != OPEN_EXISTING) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    bool canRead = dwDesiredAccess & GENERIC_READ;
    bool canWrite = dwDesiredAccess & GENERIC_WRITE;
    int access = canRead && canWrite ? O_RDWR : canWrite ? O_WRONLY : O_RDONLY;
    int fd = open(path.c_str(), access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        qp::NoteOpenFailure(lpFileName, path, e, e == EBUSY);
        SetLastError(qp::OpenError(e));
        return INVALID_HANDLE_VALUE;
    }
    bool exclusive = dwShareMode == 0;
    if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        int e = errno;
        close(fd);
        qp::NoteOpenFailure(lpFileName, path, e, e == EWOULDBLOCK);
        SetLastError(e == EWOULDBLOCK ? ERROR_ACCESS_DENIED : qp::Win32ErrorFromErrno(e));
        return INVALID_HANDLE_VALUE;
    }
    struct termios t;
    bool isTty = tcgetattr(fd, &t) == 0;
    if (isTty) {
        if (exclusive) ioctl(fd, TIOCEXCL);  // keeps others out at open(); the flock covers root
        if (!qp::MakeRaw(fd, &t)) {
            int e = errno;
            if (exclusive) ioctl(fd, TIOCNXCL);
            close(fd);
            SetLastError(qp::Win32ErrorFromErrno(e));
            return INVALID_HANDLE_VALUE;
        }
    }
    auto port = std::make_shared<qp::SerialPort>(fd, isTty, exclusive, canRead, canWrite, path);
    return qp::InsertHandle(std::move(port));
}

DWORD GetCommDevicePath(HANDLE hFile, LPWSTR buffer, DWORD chars) {
    std::shared_ptr<qp::SerialPort> port = qp::LookupHandle<qp::SerialPort>(hFile);
    if (!port || buffer == nullptr || chars == 0) return 0;
    size_t n = mbstowcs(buffer, port->Path().c_str(), chars - 1);
    if (n == static_cast<size_t>(-1)) return 0;
    buffer[n] = 0;
    return static_cast<DWORD>(n);
}
