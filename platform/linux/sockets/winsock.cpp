// Quillon Linux backend: the Windows Sockets calls on POSIX sockets.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/kernel_objects/errors.h"
#include "platform/wince/winsock.h"

// Differs from Windows: no WSAStartup is needed, and errors go to GetLastError (there is
// no separate WSAGetLastError).
int shutdown(SOCKET s, int how) {
    if (s == INVALID_SOCKET) {
        SetLastError(ERROR_INVALID_HANDLE);
        return SOCKET_ERROR;
    }
    int mode = how == SD_RECEIVE ? SHUT_RD : how == SD_SEND ? SHUT_WR : SHUT_RDWR;
    if (::shutdown(static_cast<int>(s), mode) != 0) {
        qp::SetLastErrorFromErrno(errno);
        return SOCKET_ERROR;
    }
    return 0;
}

int closesocket(SOCKET s) {
    if (s == INVALID_SOCKET || ::close(static_cast<int>(s)) != 0) {
        qp::SetLastErrorFromErrno(s == INVALID_SOCKET ? EBADF : errno);
        return SOCKET_ERROR;
    }
    return 0;
}
