// Reader for INI files ("language.ini"): sections in file order with their keys.
// UTF-8; a file that is not valid UTF-8 is converted from Windows-1252.
// Lines may end in CRLF. "[name]" opens a section, "key = value" or "key=value"
// is an item (blanks around key and value are trimmed), ";" starts a comment line.
#pragma once

#include <string>

struct IniFile;
using IniText = IniFile*;

IniText Ini_New(int sortSections);
void Ini_Dispose(IniText ini);
// 0 on success, negative on failure (missing file, unreadable).
int Ini_ReadFromFile(IniText ini, const char* path);
int Ini_NumberOfSections(IniText ini);
// n from 1. Returns 1 and points *name at the stored name (valid until disposal),
// 0 when there is no section n.
int Ini_NthSectionName(IniText ini, int n, const char** name);
int Ini_NumberOfItems(IniText ini, const char* section);   // 0 when the section is missing
int Ini_ItemExists(IniText ini, const char* section, const char* key);
// Returns 1 and the value in *copy when the key exists, 0 otherwise (copy untouched).
int Ini_GetStringCopy(IniText ini, const char* section, const char* key, std::string* copy);

namespace platform {
// Reads a whole text file as UTF-8 (converting Windows-1252 where it is not valid UTF-8).
bool ReadTextFileUtf8(const std::string& path, std::string* out);
bool IsValidUtf8(const std::string& text);
std::string Cp1252ToUtf8(const std::string& text);
std::string Cp1251ToUtf8(const std::string& text);
}  // namespace platform
