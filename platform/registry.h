// A file-backed registry store: keys with string and 32-bit values.
//
// One file, by default $XDG_CONFIG_HOME/vkt1/registry (or ~/.config/vkt1/registry);
// the environment variable VKT_REGISTRY_FILE names another. Key and value names
// are data, never parts of a path. Writes are atomic (temporary file, rename).
#pragma once

#include <cstddef>
#include <string>

enum {
  WT_KEY_HKCR = 1,
  WT_KEY_HKCU = 2,
  WT_KEY_HKLM = 3,
  WT_KEY_HKU = 4,
};

enum {
  WT_NoError = 0,
  WT_KeyNotFound = -1,
  WT_ValueNotFound = -2,
  WT_WrongType = -3,
  WT_WriteFailed = -4,
  WT_InvalidParameter = -5,
  WT_BufferTooSmall = -6,
};

// Reads a string value into buffer (at most size-1 bytes and a zero). On a missing value
// returns a negative code with the buffer emptied. *realSize (may be null) gets the length.
int WT_RegReadString(int rootKey, const char* subKey, const char* valueName, char* buffer,
                     std::size_t size, unsigned int* realSize);
int WT_RegWriteString(int rootKey, const char* subKey, const char* valueName, const char* value);
// 32-bit values; a missing value reads as negative with *value 0.
int WT_RegReadULong(int rootKey, const char* subKey, const char* valueName, unsigned long* value,
                    int reserved = 0);
int WT_RegWriteULong(int rootKey, const char* subKey, const char* valueName, unsigned long value,
                     int reserved = 0);
int WT_RegRemoveValue(int rootKey, const char* subKey, const char* valueName);

namespace platform {
// The store's file; tests point it elsewhere with VKT_REGISTRY_FILE.
std::string RegistryFilePath();
// Drops the cached contents so that the next call reads the file again (tests).
void RegistryReload();
}  // namespace platform
