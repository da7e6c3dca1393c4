// Quillon Linux backend: line speeds through termios2, for rates outside the termios table.
// Kept apart because <asm/termbits.h> cannot share a file with <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "platform/linux/serial/serial.h"

namespace qp {

bool SetArbitraryLineSpeed(int fd, DWORD baud) {
    struct termios2 t;
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = baud;
    t.c_ospeed = baud;
    return ioctl(fd, TCSETS2, &t) == 0;
}

// The kernel keeps the numeric rate beside the Bnnn code for every speed, standard or not.
bool GetLineSpeed(int fd, DWORD* baud) {
    struct termios2 t;
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    *baud = t.c_ospeed;
    return true;
}

}  // namespace qp
