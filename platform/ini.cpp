/*
 * Reads INI text into sections of key/value items and answers lookups on them. ReadTextFileUtf8
 * loads a whole file, drops a UTF-8 byte-order mark and, when IsValidUtf8 rejects the bytes,
 * re-encodes them from Windows-1252 through a table for 0x80..0x9F. Ini_ReadFromFile splits that
 * text into lines and appends sections and items in file order. The lookups find sections and keys
 * by name with an ASCII-only case-insensitive compare and return the first match.
 */
#include "platform/ini.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <string_view>
#include <vector>

namespace platform {
namespace {

// Encodes a code point below U+10000 in one to three bytes; every caller here passes values of at
// most 16 bits.
void AppendUtf8(std::string* out, std::uint32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Code points of bytes 0x80..0x9F in Windows-1252; 0 marks an unassigned byte,
// which maps to the C1 control of the same number (as the Windows decoder does).
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Code points of bytes 0x80..0xBF in Windows-1251 (0xC0..0xFF are U+0410..U+044F).
constexpr std::uint16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

}  // namespace

bool IsValidUtf8(const std::string& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    std::uint32_t cp;
    // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5..0xFF start nothing
    // valid, so they fail at once.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is invalid.
    if (n - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

std::string Cp1252ToUtf8(const std::string& text) {
  std::string out;
  // Reserves half again the input, as a guess for multi-byte output.
  out.reserve(text.size() + text.size() / 2);
  for (unsigned char c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0xA0) {
      std::uint16_t cp = kCp1252High[c - 0x80];
      // A zero entry falls back to the byte's own value, so byte 0x81 becomes U+0081.
      AppendUtf8(&out, cp ? cp : c);
    } else {
      // Bytes 0xA0..0xFF have the same value as their code point, so 0xE9 encodes as U+00E9.
      AppendUtf8(&out, c);  // Latin-1 range
    }
  }
  return out;
}

std::string Cp1251ToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (unsigned char c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0xC0) {
      AppendUtf8(&out, kCp1251High[c - 0x80]);
    } else {
      // Maps the last 64 bytes in order: 0xC0 gives U+0410 and 0xFF gives U+044F.
      AppendUtf8(&out, 0x0410u + (c - 0xC0u));
    }
  }
  return out;
}

bool ReadTextFileUtf8(const std::string& path, std::string* out) {
  if (!out) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Reads the file in binary so CR bytes are kept; Trim strips them later.
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  // The mark is dropped before validation, so a file holding only a mark yields an empty string.
  if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
  *out = IsValidUtf8(raw) ? std::move(raw) : Cp1252ToUtf8(raw);
  return true;
}

}  // namespace platform

// ---------------------------------------------------------------------------
// INI reader

struct IniItem {
  std::string key;
  std::string value;
};

struct IniSection {
  std::string name;
  std::vector<IniItem> items;
};

struct IniFile {
  std::vector<IniSection> sections;
};

namespace {

// Folds only A..Z; bytes at or above 0x80 must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Returns a view into s, so the source must outlive it; an all-blank input gives an empty view.
std::string_view Trim(std::string_view s) {
  const char* blanks = " \t\r\n";
  std::size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

IniSection* FindSection(IniText ini, const char* name) {
  // A null file or name finds nothing.
  if (!ini || !name) return nullptr;
  for (IniSection& s : ini->sections)
    if (EqualsNoCase(s.name, name)) return &s;
  return nullptr;
}

const IniItem* FindItem(IniText ini, const char* section, const char* key) {
  IniSection* s = FindSection(ini, section);
  if (!s || !key) return nullptr;
  for (const IniItem& item : s->items)  // the first of duplicate keys wins
    if (EqualsNoCase(item.key, key)) return &item;
  return nullptr;
}

}  // namespace

// The argument is ignored and sections stay in file order; std::nothrow makes an allocation
// failure return null instead of throwing.
IniText Ini_New(int /*sortSections*/) { return new (std::nothrow) IniFile; }

void Ini_Dispose(IniText ini) { delete ini; }

int Ini_ReadFromFile(IniText ini, const char* path) {
  if (!ini || !path) return -1;
  std::string text;
  // A missing or unreadable file returns -1 and leaves the sections as they were.
  if (!platform::ReadTextFileUtf8(path, &text)) return -1;
  std::istringstream lines(text);
  std::string line;
  IniSection* current = nullptr;
  while (std::getline(lines, line)) {
    std::string_view l = Trim(line);
    // Only whole-line comments are skipped; a ';' after a value stays part of the value.
    if (l.empty() || l[0] == ';' || l[0] == '#') continue;
    if (l[0] == '[') {
      std::size_t close = l.find(']');
      // Takes the text between '[' and the first ']', or the rest of the line when there is no
      // ']', trimmed: "[ Main ]" names "Main".
      std::string name(Trim(l.substr(1, close == std::string_view::npos ? l.size() - 1 : close - 1)));
      // A repeated header, in any case, goes on filling the section first made, so its items
      // merge.
      current = FindSection(ini, name.c_str());
      if (!current) {
        ini->sections.push_back(IniSection{name, {}});
        current = &ini->sections.back();
      }
      continue;
    }
    std::size_t eq = l.find('=');
    // Lines without '=' and items before the first section header are dropped.
    if (eq == std::string_view::npos || !current) continue;
    // Splits at the first '=', so "a=b=c" stores key "a" and value "b=c".
    std::string key(Trim(l.substr(0, eq)));
    if (key.empty()) continue;
    std::string value(Trim(l.substr(eq + 1)));
    current->items.push_back(IniItem{std::move(key), std::move(value)});
  }
  return 0;
}

int Ini_NumberOfSections(IniText ini) { return ini ? static_cast<int>(ini->sections.size()) : 0; }

int Ini_NthSectionName(IniText ini, int n, const char** name) {
  // n counts from 1, so 1 is the first section in file order.
  if (!ini || n < 1 || n > static_cast<int>(ini->sections.size())) return 0;
  if (name) *name = ini->sections[static_cast<std::size_t>(n - 1)].name.c_str();
  return 1;
}

int Ini_NumberOfItems(IniText ini, const char* section) {
  IniSection* s = FindSection(ini, section);
  return s ? static_cast<int>(s->items.size()) : 0;
}

int Ini_ItemExists(IniText ini, const char* section, const char* key) {
  return FindItem(ini, section, key) ? 1 : 0;
}

int Ini_GetStringCopy(IniText ini, const char* section, const char* key, std::string* copy) {
  const IniItem* item = FindItem(ini, section, key);
  if (!item) return 0;
  if (copy) *copy = item->value;
  return 1;
}
