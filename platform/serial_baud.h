// Line speeds beyond the fixed termios table (termios2 with BOTHER).
// Kept apart from <termios.h>, whose definitions clash with the kernel's.
#pragma once

namespace platform {

// Sets the input and output speed of the open terminal fd to any rate.
// Returns 0, or -1 with errno set.
int SerialSetAnyBaud(int fd, long baud);
// The output speed of the terminal fd in bits per second, or -1.
long SerialGetBaud(int fd);

}  // namespace platform
