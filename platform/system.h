// Files, disk, dates and the program directory.
#pragma once

#include <cstddef>
#include <string>

// The folder of the executable (where resources/ is installed). Copies at most
// size-1 characters. Returns 0, or negative when it cannot be found.
int GetProjectDir(char* directory, std::size_t size);
std::string ProjectDir();
// 1 when the file exists; *size (may be null) gets its size in bytes, -1 when missing.
int FileExists(const char* path, long* size);
// Bytes on the file system that holds `directory`: total and free to the user.
int GetDiskSpace(const char* directory, unsigned long long* totalBytes,
                 unsigned long long* bytesFree);
int MakeDir(const char* directory);   // 0, or negative (already exists: -9)

// Today's date as "MM-DD-YYYY" (10 characters), the time as "HH:MM:SS" (24-hour).
const char* DateStr();
const char* TimeStr();
int GetSystemDate(int* month, int* day, int* year);
int GetSystemTime(int* hours, int* minutes, int* seconds);
int CVI_GetSystemTime(int* hours, int* minutes, int* seconds);  // the same as GetSystemTime

namespace platform {
// Tests pin the date and time that DateStr, TimeStr and GetSystemDate report
// (year 0: back to the real clock).
void SetFixedDateTime(int year, int month, int day, int hours, int minutes, int seconds);
}  // namespace platform
