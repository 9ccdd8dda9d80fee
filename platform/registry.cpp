// File-backed registry store.
//
// File format, one value per line, fields separated by a tab:
//   root <TAB> key path <TAB> value name <TAB> "string"|"dword" <TAB> value
// Every field is escaped: "\\" for a backslash, "\t", "\n", "\r" and "\xHH" for
// other control bytes, so that names and values of any bytes round-trip.
// Lines starting with '#' are comments. Key paths and value names compare
// without regard to ASCII case, as the Windows registry does; the case first
// written is kept.
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

// One stored value; isDword chooses between text and dword.
struct RegValue {
  std::string key;    // as first written
  std::string name;   // as first written
  bool isDword = false;
  std::string text;
  unsigned long dword = 0;
};

using RegId = std::tuple<int, std::string, std::string>;  // root, folded key, folded name

struct Store {
  std::mutex mutex;
  bool loaded = false;
  // Set when the file exists but cannot be opened or read, or when stat fails for a reason other
  // than a missing file.
  bool unreadable = false;  // the file is there but could not be read: never overwrite it
  std::string loadedFrom;
  // Keyed by root, folded key and folded name, so lookups ignore ASCII case and values of one key
  // sort together.
  std::map<RegId, RegValue> values;
};

Store& TheStore() {
  static Store s;
  return s;
}

// Lower-cases only A..Z; other bytes stay as they are.
std::string Fold(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

const char* RootName(int root) {
  switch (root) {
    case WT_KEY_HKCR: return "HKCR";
    case WT_KEY_HKCU: return "HKCU";
    case WT_KEY_HKLM: return "HKLM";
    case WT_KEY_HKU: return "HKU";
  }
  return nullptr;
}

// Tries each root value from WT_KEY_HKCR to WT_KEY_HKU; an unknown name gives 0.
int RootFromName(std::string_view name) {
  for (int r = WT_KEY_HKCR; r <= WT_KEY_HKU; ++r)
    if (name == RootName(r)) return r;
  return 0;
}

// A tab, newline or CR inside a field would break the line format, so such bytes are escaped: byte
// 0x01 becomes "\x01".
std::string Escape(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 15]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Fails on a trailing backslash, an unknown escape or a short or non-hex "\x" form, and LoadFile
// then skips the line.
bool Unescape(std::string_view s, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c != '\\') {
      out->push_back(c);
      continue;
    }
    if (++i >= s.size()) return false;
    switch (s[i]) {
      case '\\': out->push_back('\\'); break;
      case 't': out->push_back('\t'); break;
      case 'n': out->push_back('\n'); break;
      case 'r': out->push_back('\r'); break;
      case 'x': {
        // Needs two more characters after 'x'.
        if (i + 2 >= s.size()) return false;
        int hi = HexDigit(s[i + 1]);
        int lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out->push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

// Keeps empty fields: "a\t\tb" splits into three.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

void LoadFile(Store& s, const std::string& path) {
  s.values.clear();
  s.loaded = true;
  s.unreadable = false;
  s.loadedFrom = path;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    struct stat st {};
    // A missing file is a normal empty store; any other failure marks it unreadable, so SaveFile
    // will refuse to replace it.
    s.unreadable = stat(path.c_str(), &st) == 0 || errno != ENOENT;
    return;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string_view> f = SplitTabs(line);
    // Lines with more or fewer than five fields are skipped.
    if (f.size() != 5) continue;
    int root = RootFromName(f[0]);
    RegValue v;
    std::string value;
    if (!root || !Unescape(f[1], &v.key) || !Unescape(f[2], &v.name) || !Unescape(f[4], &value))
      continue;
    if (f[3] == "string") {
      v.text = std::move(value);
    } else if (f[3] == "dword") {
      char* end = nullptr;
      errno = 0;
      unsigned long long n = std::strtoull(value.c_str(), &end, 10);
      // Accepts only plain decimal digits that fit in 32 bits; "4294967296" or "12x" drops the
      // line.
      if (value.empty() || *end != '\0' || errno || n > 0xFFFFFFFFull) continue;
      v.isDword = true;
      v.dword = static_cast<unsigned long>(n);
    } else {
      continue;
    }
    RegId id{root, Fold(v.key), Fold(v.name)};
    s.values.emplace(std::move(id), std::move(v));  // the first of duplicate lines wins
  }
  // A read error part-way also marks the file unreadable, so the partial store is never written
  // back.
  if (in.bad()) s.unreadable = true;
}

// Loads the file on first use, and again when the store was moved to another file.
Store& Loaded() {
  // The path is read again on every call, so a changed VKT_REGISTRY_FILE takes effect on the next
  // access.
  Store& s = TheStore();
  std::string path = platform::RegistryFilePath();
  if (!s.loaded || s.loadedFrom != path) LoadFile(s, path);
  return s;
}

// Creates missing parent directories first, each with mode 0700; an existing path that is not a
// directory fails.
bool MakeDirs(const std::string& dir) {
  if (dir.empty()) return true;
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirs(dir.substr(0, slash))) return false;
  // EEXIST covers a directory made by someone else between the stat and the mkdir.
  return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// Loops over partial writes and retries after EINTR.
bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes the whole store to a temporary file beside the target and renames it.
bool SaveFile(const Store& s) {
  if (s.unreadable) return false;
  const std::string& path = s.loadedFrom;
  std::size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash);
  if (!MakeDirs(dir)) return false;

  // The header starts with '#', so LoadFile skips it.
  std::string text = "# vkt1 registry\n";
  for (const auto& [id, v] : s.values) {
    text += RootName(std::get<0>(id));
    text += '\t';
    text += Escape(v.key);
    text += '\t';
    text += Escape(v.name);
    text += v.isDword ? "\tdword\t" : "\tstring\t";
    text += v.isDword ? std::to_string(v.dword) : Escape(v.text);
    text += '\n';
  }

  // mkostemp replaces the trailing XXXXXX in the copy with a unique name in the target's
  // directory.
  std::string tmp = path + ".XXXXXX";
  std::vector<char> tmpl(tmp.begin(), tmp.end());
  tmpl.push_back('\0');
  int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // fsync before the rename so the new file's contents are on disk before it replaces the old one.
  bool ok = WriteAll(fd, text) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  // rename swaps the file in one step; on failure the temporary file is removed and the old file
  // is untouched.
  if (ok) ok = rename(tmpl.data(), path.c_str()) == 0;
  if (!ok) unlink(tmpl.data());
  return ok;
}

bool ValidArgs(int root, const char* subKey, const char* valueName) {
  return RootName(root) && subKey && valueName;
}

bool KeyExists(const Store& s, int root, const std::string& foldedKey) {
  // The empty name sorts first, so lower_bound lands on the key's first value if it has any.
  auto it = s.values.lower_bound(RegId{root, foldedKey, std::string()});
  return it != s.values.end() && std::get<0>(it->first) == root &&
         std::get<1>(it->first) == foldedKey;
}

// Finds a value; *status gets the reason when it is missing.
const RegValue* Find(const Store& s, int root, const char* subKey, const char* valueName,
                     int* status) {
  std::string key = Fold(subKey);
  auto it = s.values.find(RegId{root, key, Fold(valueName)});
  if (it != s.values.end()) return &it->second;
  *status = KeyExists(s, root, key) ? WT_ValueNotFound : WT_KeyNotFound;
  return nullptr;
}

// Stores v (keeping the case of an existing key and value name) and saves the file;
// on a failed save the store is left as it was.
int Put(int root, const char* subKey, const char* valueName, RegValue v) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  Loaded();
  std::string key = Fold(subKey);
  RegId id{root, key, Fold(valueName)};
  auto it = s.values.find(id);
  bool existed = it != s.values.end();
  RegValue old;
  if (existed) {
    old = it->second;
    v.key = old.key;
    v.name = old.name;
  } else {
    // A new value under an existing key takes the key's stored case.
    auto k = s.values.lower_bound(RegId{root, key, std::string()});
    // A new key keeps the case the caller passed.
    v.key = (k != s.values.end() && std::get<0>(k->first) == root && std::get<1>(k->first) == key)
                ? k->second.key
                : std::string(subKey);
    v.name = valueName;
  }
  // The value goes in before the save because SaveFile writes the whole map.
  s.values[id] = std::move(v);
  if (SaveFile(s)) return WT_NoError;
  // Restores the old value, or removes the new one, so memory matches the file on disk.
  if (existed)
    s.values[id] = std::move(old);
  else
    s.values.erase(id);
  return WT_WriteFailed;
}

}  // namespace

namespace platform {

std::string RegistryFilePath() {
  // A non-empty VKT_REGISTRY_FILE wins; XDG_CONFIG_HOME is used only when it is an absolute path.
  if (const char* env = std::getenv("VKT_REGISTRY_FILE"); env && *env) return env;
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    // With HOME unset or empty, the path becomes "./.config/vkt1/registry", relative to the
    // current directory.
    base = std::string(home && *home ? home : ".") + "/.config";
  }
  return base + "/vkt1/registry";
}

void RegistryReload() {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Only marks the store stale; the next access loads the file again.
  s.loaded = false;
  s.values.clear();
}

}  // namespace platform

int WT_RegReadString(int rootKey, const char* subKey, const char* valueName, char* buffer,
                     std::size_t size, unsigned int* realSize) {
  // The buffer and size are cleared first, so every failure leaves an empty string and 0.
  if (buffer && size > 0) buffer[0] = '\0';
  if (realSize) *realSize = 0;
  if (!ValidArgs(rootKey, subKey, valueName) || !buffer || size == 0) return WT_InvalidParameter;
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  int status = WT_NoError;
  const RegValue* v = Find(Loaded(), rootKey, subKey, valueName, &status);
  if (!v) return status;
  if (v->isDword) return WT_WrongType;
  // Truncates to fit with the terminator: size 4 and text "hello" give "hel", realSize 5 and
  // WT_BufferTooSmall.
  std::size_t n = std::min(v->text.size(), size - 1);
  std::memcpy(buffer, v->text.data(), n);
  buffer[n] = '\0';
  if (realSize) *realSize = static_cast<unsigned int>(v->text.size());
  return n < v->text.size() ? WT_BufferTooSmall : WT_NoError;
}

int WT_RegWriteString(int rootKey, const char* subKey, const char* valueName, const char* value) {
  if (!ValidArgs(rootKey, subKey, valueName) || !value) return WT_InvalidParameter;
  RegValue v;
  v.text = value;
  return Put(rootKey, subKey, valueName, std::move(v));
}

int WT_RegReadULong(int rootKey, const char* subKey, const char* valueName, unsigned long* value,
                    int /*reserved*/) {
  if (value) *value = 0;
  if (!ValidArgs(rootKey, subKey, valueName) || !value) return WT_InvalidParameter;
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  int status = WT_NoError;
  const RegValue* v = Find(Loaded(), rootKey, subKey, valueName, &status);
  if (!v) return status;
  if (!v->isDword) return WT_WrongType;
  *value = v->dword;
  return WT_NoError;
}

int WT_RegWriteULong(int rootKey, const char* subKey, const char* valueName, unsigned long value,
                     int /*reserved*/) {
  if (!ValidArgs(rootKey, subKey, valueName)) return WT_InvalidParameter;
  RegValue v;
  v.isDword = true;
  // Where unsigned long is 64 bits, the high half is dropped: 0x100000005 is stored as 5.
  v.dword = value & 0xFFFFFFFFul;  // a 32-bit value
  return Put(rootKey, subKey, valueName, std::move(v));
}

int WT_RegRemoveValue(int rootKey, const char* subKey, const char* valueName) {
  if (!ValidArgs(rootKey, subKey, valueName)) return WT_InvalidParameter;
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  Loaded();
  int status = WT_NoError;
  // Find reports WT_KeyNotFound or WT_ValueNotFound when there is nothing to remove.
  if (!Find(s, rootKey, subKey, valueName, &status)) return status;
  RegId id{rootKey, Fold(subKey), Fold(valueName)};
  // A copy is kept so a failed save can put the value back.
  RegValue old = s.values[id];
  s.values.erase(id);
  if (SaveFile(s)) return WT_NoError;
  s.values[id] = std::move(old);
  return WT_WriteFailed;
}
