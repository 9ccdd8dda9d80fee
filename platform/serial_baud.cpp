/*
 * Sets and reads a terminal's speed with the kernel's termios2 ioctls, whose BOTHER flag takes an
 * exact rate in c_ispeed and c_ospeed instead of a fixed code.
 */
#include "platform/serial_baud.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace platform {

int SerialSetAnyBaud(int fd, long baud) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return -1;
  // Both the output and the input speed fields are cleared and marked BOTHER before the rate is
  // written.
  tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  tio.c_ispeed = static_cast<speed_t>(baud);
  tio.c_ospeed = static_cast<speed_t>(baud);
  return ioctl(fd, TCSETS2, &tio) == 0 ? 0 : -1;
}

long SerialGetBaud(int fd) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return -1;
  return static_cast<long>(tio.c_ospeed);
}

}  // namespace platform
