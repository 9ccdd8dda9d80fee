/*
 * Runs a program by fork and execvp with its standard input, output and error connected through
 * pipes, and gathers what it writes. A close-on-exec error pipe tells the parent whether exec
 * succeeded. One poll loop then reads output, feeds standard input without blocking and watches a
 * pidfd for the program's end, killing it when a program-time deadline passes. The loop ends
 * before the wait for the exit status, which is bounded by the same deadline.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include "platform/clock.h"

namespace platform {
namespace {

// Output beyond 64 MiB is read and discarded so the program never blocks on a full pipe.
constexpr std::size_t kMaxOutput = 64u * 1024u * 1024u;  // output kept; the rest is read and dropped

// Owns one descriptor and closes it on destruction or Reset, so every early return closes the
// pipes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

bool MakePipe(Fd* readEnd, Fd* writeEnd) {
  int fds[2];
  // O_CLOEXEC keeps every pipe end out of the executed program; ChildExec dup2s only the ends it
  // needs onto 0, 1 and 2.
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  readEnd->Reset(fds[0]);
  writeEnd->Reset(fds[1]);
  return true;
}

void SetNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Writes to a pipe whose reader may be gone without letting SIGPIPE end the program.
ssize_t WriteNoSigpipe(int fd, const char* data, std::size_t size) {
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  ssize_t n = write(fd, data, size);
  int err = errno;
  if (n < 0 && err == EPIPE) {
    // Take the pending SIGPIPE away before unblocking, unless one was pending already.
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) && !sigismember(&old, SIGPIPE)) {
      timespec zero{0, 0};
      sigtimedwait(&pipeSet, nullptr, &zero);
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = err;
  return n;
}

// Runs only in the forked child and never returns: each failure writes errno to errPipe and leaves
// through _exit(127).
[[noreturn]] void ChildExec(char* const* argv, const char* dir, int in, int out, int errPipe) {
  if (dir && chdir(dir) != 0) {
    int e = errno;
    (void)!write(errPipe, &e, sizeof e);
    _exit(127);
  }
  if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) {
    int e = errno;
    (void)!write(errPipe, &e, sizeof e);
    _exit(127);
  }
  // When a pipe end already was 0, 1 or 2, dup2 leaves it as is with its close-on-exec flag, so
  // the flag is cleared here by hand.
  for (int fd = 0; fd <= 2; ++fd) fcntl(fd, F_SETFD, 0);
  // The program gets standard input, output and error only; the error pipe closes on exec.
  if (close_range(3, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
    // Fallback where close_range fails: closes descriptors up to 4095 one by one, sparing the
    // error pipe.
    for (int fd = 3; fd < 4096; ++fd)
      if (fd != errPipe) close(fd);
  }
  // The disposition and signal mask survive exec, so both are reset for the new program.
  signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execvp(argv[0], argv);
  int e = errno;
  (void)!write(errPipe, &e, sizeof e);
  _exit(127);
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& workingDirectory,
                         const std::string* standardInput, double timeoutSeconds) {
  ProcessResult result;
  // An empty argument vector returns exit code -1 and empty output without starting anything.
  if (argv.empty() || argv[0].empty()) return result;

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers stay valid because argv outlives the child's exec.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  Fd inRead, inWrite, outRead, outWrite, errRead, errWrite;
  if (!MakePipe(&inRead, &inWrite) || !MakePipe(&outRead, &outWrite) ||
      !MakePipe(&errRead, &errWrite))
    return result;

  const char* dir = workingDirectory.empty() ? nullptr : workingDirectory.c_str();
  pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) ChildExec(args.data(), dir, inRead.get(), outWrite.get(), errWrite.get());

  // The parent closes its copies of the child's ends; otherwise it would never see end of file on
  // the output.
  inRead.Reset();
  outWrite.Reset();
  errWrite.Reset();

  // Did the exec succeed? The error pipe closes on exec and carries errno otherwise.
  int execErrno = 0;
  ssize_t got;
  do {
    // Blocks until exec closes the pipe (0 bytes) or the child writes its errno.
    got = read(errRead.get(), &execErrno, sizeof execErrno);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof execErrno)) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.output = std::string("cannot start ") + argv[0] + ": " + std::strerror(execErrno);
    return result;
  }

  const bool hasInput = standardInput && !standardInput->empty();
  std::size_t inputDone = 0;
  // Without input, the program's input is closed at once, so a program that reads it sees end of
  // file.
  if (!hasInput) inWrite.Reset();
  SetNonBlocking(outRead.get());
  if (hasInput) SetNonBlocking(inWrite.get());

  // A pidfd tells when the program ends even if a child of it keeps the output open.
  Fd pidFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));

  const bool timed = timeoutSeconds > 0;
  // The deadline is in program time, so a scaled clock stretches or shortens the time-out.
  const double deadline = ProgramNow() + timeoutSeconds;
  bool killed = false, exited = false;
  char buf[16384];

  while (outRead.get() >= 0 && !exited) {
    pollfd fds[3];
    int n = 0;
    // The output is always entry 0; input and pidfd entries are added only while open, and their
    // indexes stay -1 otherwise.
    fds[n++] = {outRead.get(), POLLIN, 0};
    int inIdx = -1, pidIdx = -1;
    if (inWrite.get() >= 0) {
      inIdx = n;
      fds[n++] = {inWrite.get(), POLLOUT, 0};
    }
    if (pidFd.get() >= 0) {
      pidIdx = n;
      fds[n++] = {pidFd.get(), POLLIN, 0};
    }
    int waitMs = -1;
    if (timed) {
      double left = deadline - ProgramNow();
      if (left <= 0) {
        kill(pid, SIGKILL);
        killed = true;
        break;
      }
      waitMs = RealMsFor(left);
    }
    int r = poll(fds, static_cast<nfds_t>(n), waitMs);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) {
      ssize_t k = read(outRead.get(), buf, sizeof buf);
      if (k > 0) {
        // Keeps only what fits under the cap: with 100 bytes of room and 16384 read, 100 are kept.
        std::size_t keep = std::min(static_cast<std::size_t>(k), kMaxOutput - std::min(kMaxOutput, result.output.size()));
        result.output.append(buf, keep);
      } else if (k == 0 || (errno != EAGAIN && errno != EINTR)) {
        outRead.Reset();
      }
    }
    if (inIdx >= 0 && fds[inIdx].revents) {
      ssize_t k = WriteNoSigpipe(inWrite.get(), standardInput->data() + inputDone,
                                 standardInput->size() - inputDone);
      if (k > 0) inputDone += static_cast<std::size_t>(k);
      if ((k < 0 && errno != EAGAIN && errno != EINTR) || inputDone >= standardInput->size())
        inWrite.Reset();  // all written (or the program stopped reading): close its input
    }
    // The pidfd becomes readable when the program ends, even while a child of it holds the output
    // pipe open.
    if (pidIdx >= 0 && fds[pidIdx].revents) exited = true;
  }
  inWrite.Reset();

  // Whatever the program wrote before it ended is still in the pipe.
  if (exited && outRead.get() >= 0) {
    for (;;) {
      ssize_t k = read(outRead.get(), buf, sizeof buf);
      if (k <= 0) break;
      std::size_t keep = std::min(static_cast<std::size_t>(k), kMaxOutput - std::min(kMaxOutput, result.output.size()));
      result.output.append(buf, keep);
    }
  }
  outRead.Reset();

  int status = 0;
  pid_t w;
  for (;;) {
    if (timed && !killed) {
      // The output closed early: wait for the end within the deadline.
      w = waitpid(pid, &status, WNOHANG);
      if (w == pid) break;
      if (w < 0 && errno != EINTR) return result;
      double left = deadline - ProgramNow();
      if (left <= 0) {
        kill(pid, SIGKILL);
        killed = true;
        continue;
      }
      if (pidFd.get() >= 0) {
        pollfd p{pidFd.get(), POLLIN, 0};
        poll(&p, 1, RealMsFor(left));
      } else {
        // Without a pidfd, polls every 0.05 real seconds: 0.05 / scale program seconds sleeps for
        // 0.05 / scale × scale real seconds.
        SleepProgram(std::min(left, 0.05 / ClockScale()));
      }
      continue;
    }
    w = waitpid(pid, &status, 0);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) return result;
  }
  // A killed program, or one that ended through a signal, keeps exit code -1.
  if (!killed && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

}  // namespace platform
