/*
 * Wraps POSIX calls for the executable's directory, file checks, disk space, directory creation
 * and the date and time. Every date and time reader goes through Now(), which returns the pinned
 * tm while SetFixedDateTime has one switched on and the local time otherwise; the mutex guards
 * only that pinned copy. DateStr and TimeStr format into per-thread buffers, so a returned pointer
 * stays valid until the same thread calls the same function again.
 */
#include "platform/system.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

struct FixedDateTime {
  std::mutex mutex;
  bool on = false;
  std::tm tm{};
};

FixedDateTime& Fixed() {
  static FixedDateTime f;
  return f;
}

std::tm Now() {
  FixedDateTime& f = Fixed();
  {
    // The lock covers only the pinned copy; the real clock is read after it is released.
    std::lock_guard<std::mutex> lock(f.mutex);
    if (f.on) return f.tm;
  }
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

int GetProjectDir(char* directory, std::size_t size) {
  if (!directory || size == 0) return -1;
  // Emptied first, so every later failure leaves an empty string in the buffer.
  directory[0] = '\0';
  std::string dir = ProjectDir();
  if (dir.empty()) return -1;
  // The zero needs a byte too: a 10-character directory needs size 11, and size 10 gives -2.
  if (dir.size() >= size) return -2;  // a cut path would name another folder
  std::memcpy(directory, dir.c_str(), dir.size() + 1);
  return 0;
}

std::string ProjectDir() {
  char buf[4096];
  // readlink writes no zero; n reaching sizeof buf - 1 may mean the target was cut, so that counts
  // as failure and yields an empty string.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf - 1)) return {};
  std::string path(buf, static_cast<std::size_t>(n));
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  // An executable directly under the root, such as /prog, yields "/" rather than an empty string.
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

int FileExists(const char* path, long* size) {
  if (size) *size = -1;
  if (!path || !*path) return 0;
  struct stat st {};
  if (stat(path, &st) != 0) return 0;
  if (size) *size = static_cast<long>(st.st_size);
  return 1;
}

int GetDiskSpace(const char* directory, unsigned long long* totalBytes,
                 unsigned long long* bytesFree) {
  if (totalBytes) *totalBytes = 0;
  if (bytesFree) *bytesFree = 0;
  if (!directory) return -1;
  struct statvfs vfs {};
  // An empty directory name means the current directory.
  if (statvfs(*directory ? directory : ".", &vfs) != 0) return -1;
  // f_frsize is the unit of f_blocks and f_bavail; f_bsize is used when it reports 0. f_bavail
  // counts the blocks free to unprivileged users.
  unsigned long long unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  if (totalBytes) *totalBytes = static_cast<unsigned long long>(vfs.f_blocks) * unit;
  if (bytesFree) *bytesFree = static_cast<unsigned long long>(vfs.f_bavail) * unit;
  return 0;
}

int MakeDir(const char* directory) {
  if (!directory || !*directory) return -1;
  // Any failure other than an existing entry, such as a missing parent, gives -1.
  if (mkdir(directory, 0777) == 0) return 0;  // the umask trims the mode
  return errno == EEXIST ? -9 : -1;
}

const char* DateStr() {
  thread_local char text[16];
  std::tm tm = Now();
  // tm_mon counts from 0 and tm_year from 1900, hence the adjustments; 16 bytes hold the 10
  // characters and the zero.
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
  return text;
}

const char* TimeStr() {
  thread_local char text[16];
  std::tm tm = Now();
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

int GetSystemDate(int* month, int* day, int* year) {
  std::tm tm = Now();
  if (month) *month = tm.tm_mon + 1;
  if (day) *day = tm.tm_mday;
  if (year) *year = tm.tm_year + 1900;
  return 0;
}

int GetSystemTime(int* hours, int* minutes, int* seconds) {
  std::tm tm = Now();
  if (hours) *hours = tm.tm_hour;
  if (minutes) *minutes = tm.tm_min;
  if (seconds) *seconds = tm.tm_sec;
  return 0;
}

int CVI_GetSystemTime(int* hours, int* minutes, int* seconds) {
  return GetSystemTime(hours, minutes, seconds);
}

namespace platform {

void SetFixedDateTime(int year, int month, int day, int hours, int minutes, int seconds) {
  FixedDateTime& f = Fixed();
  std::lock_guard<std::mutex> lock(f.mutex);
  // Year 0 switches pinning off and leaves the stored values untouched.
  if (year == 0) {
    f.on = false;
    return;
  }
  // Fields are stored as given, with no normalizing call: month 3 becomes tm_mon 2, and DateStr
  // prints it as 03 again.
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hours;
  tm.tm_min = minutes;
  tm.tm_sec = seconds;
  tm.tm_isdst = -1;
  f.tm = tm;
  f.on = true;
}

}  // namespace platform
