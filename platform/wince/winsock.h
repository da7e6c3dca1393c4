// Quillon platform API: the few Windows Sockets calls the program makes (POSIX sockets).
#pragma once

#include "types.h"

typedef UINT_PTR SOCKET;
#define INVALID_SOCKET (static_cast<SOCKET>(~static_cast<SOCKET>(0)))
#define SOCKET_ERROR (-1)
#define SD_RECEIVE 0
#define SD_SEND 1
#define SD_BOTH 2

int shutdown(SOCKET s, int how);
int closesocket(SOCKET s);
