// Serial tests: reading a line's speed through termios2, apart from <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace serialtest {

bool ProbeLineSpeed(int fd, unsigned* speed, bool* custom) {
    struct termios2 t;
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    *speed = t.c_ospeed;
    *custom = (t.c_cflag & CBAUD) == BOTHER;
    return true;
}

}  // namespace serialtest
