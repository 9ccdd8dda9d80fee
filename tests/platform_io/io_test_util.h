// Helpers of the platform I/O tests: file contents and a socat pty pair.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/support/temp_store.h"

namespace iotest {

// Reads the whole file as raw bytes. A path that cannot be opened gives an empty string, not an
// error.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates the file, or truncates it, and writes the bytes unchanged; open and write failures are
// not reported.
inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Two connected ptys from socat: linkA and linkB name their slave ends.
class SocatPair {
 public:
  // Forks socat to make two raw, non-echoing ptys whose slave ends appear as links A and B in a
  // fresh temporary folder. It then polls every 10 ms for up to 10 seconds until both links exist.
  // ready_ stays false if they never appear or if socat exits first.
  SocatPair() {
    linkA_ = dir_ / "A";
    linkB_ = dir_ / "B";
    std::string a = "pty,raw,echo=0,link=" + linkA_;
    std::string b = "pty,raw,echo=0,link=" + linkB_;
    pid_ = fork();
    if (pid_ == 0) {
      int null = open("/dev/null", O_WRONLY);
      // With -d -d socat writes its notices to stderr, so the child points descriptor 2 at
      // /dev/null before exec.
      if (null >= 0) dup2(null, 2);  // its -d -d notices
      execlp("socat", "socat", "-d", "-d", a.c_str(), b.c_str(), static_cast<char*>(nullptr));
      // Reached only when execlp fails. _exit ends the child without running the parent's exit
      // handlers.
      _exit(127);
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      struct stat st {};
      if (stat(linkA_.c_str(), &st) == 0 && stat(linkB_.c_str(), &st) == 0) {
        ready_ = true;
        break;
      }
      int status;
      // If socat has already ended, its status is reaped here and pid_ is set to -1, so the
      // destructor neither signals nor waits on that pid.
      if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // dir_ was declared first, so it is destroyed after this body has stopped and reaped socat.
  ~SocatPair() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
    }
  }
  // Copying is disabled: two copies would both kill and wait on the same child.
  SocatPair(const SocatPair&) = delete;
  SocatPair& operator=(const SocatPair&) = delete;
  bool ready() const { return ready_; }
  const std::string& linkA() const { return linkA_; }
  const std::string& linkB() const { return linkB_; }

 private:
  testsupport::TempDir dir_;
  std::string linkA_, linkB_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace iotest
