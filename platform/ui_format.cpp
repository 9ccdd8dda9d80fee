// Reader of panel files (format described in platform/panel-format.md).
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini.h"
#include "platform/ui_internal.h"

namespace uiimpl {
namespace {

// One parsed value. The type tag says which fields hold it: i for Int, d for Int and Number (an
// Int also copies itself into d so number readers accept it), and s for String and Word.
struct Value {
  enum Type { Int, Number, String, Word } type = Int;
  long long i = 0;
  double d = 0.0;
  std::string s;
};

// One 'key = value, value...' line. The values are kept in file order, and line is the source line
// reported in any failure about this setting.
struct Setting {
  std::string key;
  std::vector<Value> values;
  int line = 0;
};

// One header line and the settings that follow it up to the next header. For menubar blocks the
// number stays 0, and settings keep their file order.
struct Block {
  enum Kind { PanelB, ControlB, MenuBarB, MenuB, ItemB } kind = PanelB;
  int number = 0;
  int line = 0;
  std::vector<Setting> settings;
};

// Thrown by Fail and caught only in ParsePanelFile, which turns it into a 'name:line: text'
// message.
class Failure {
 public:
  std::string text;
  int line = 0;
};

bool IsIdentStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

// Strips blanks and tabs from both ends, and a trailing carriage return from the end, so files
// with CRLF line endings read the same as LF ones.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Parses one bare token (not a string) into a value.
bool ParseBare(std::string_view tok, Value* v) {
  // Tokens starting with a letter or underscore become Words; they must then consist only of
  // identifier characters.
  if (tok.empty()) return false;
  if (IsIdentStart(tok[0])) {
    for (char c : tok)
      if (!IsIdentChar(c)) return false;
    v->type = Value::Word;
    v->s = std::string(tok);
    return true;
  }
  // Not a word, so the token is tried as an integer first and as a floating-point number second.
  std::string t(tok);
  // integers: decimal or 0x hexadecimal, optional sign
  {
    std::size_t p = 0;
    bool neg = false;
    if (t[p] == '+' || t[p] == '-') {
      neg = t[p] == '-';
      ++p;
    }
    // Hex needs at least one character after the prefix. For example "-0x1F" gives neg true, hex
    // true and start 3; strtoull reads "1F" as 31, so i is -31 and d is -31.0.
    bool hex = t.size() > p + 2 && t[p] == '0' && (t[p + 1] == 'x' || t[p + 1] == 'X');
    std::size_t start = hex ? p + 2 : p;
    // A lone sign such as "+" leaves start equal to the size, so it is not an integer and then
    // fails the strtod path as well.
    bool allDigits = start < t.size();
    for (std::size_t k = start; k < t.size(); ++k) {
      char c = t[k];
      bool ok = (c >= '0' && c <= '9') ||
                (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
      if (!ok) allDigits = false;
    }
    if (allDigits) {
      errno = 0;
      unsigned long long u = std::strtoull(t.c_str() + start, nullptr, hex ? 16 : 10);
      // Out-of-range text and magnitudes above this fixed limit are rejected rather than clamped.
      // Because of the limit, negating u into a signed value cannot overflow.
      if (errno == ERANGE || u > 0x7FFFFFFFFFFFULL) return false;
      v->type = Value::Int;
      v->i = neg ? -static_cast<long long>(u) : static_cast<long long>(u);
      v->d = static_cast<double>(v->i);
      return true;
    }
  }
  char* end = nullptr;
  errno = 0;
  double d = std::strtod(t.c_str(), &end);
  // The whole token must be consumed and the result finite. "1.5e3" becomes 1500.0, while "1e999"
  // sets ERANGE and is rejected.
  if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(d)) return false;
  // strtod also takes "inf", "nan" and hex floats: numbers must start like one
  char c0 = t[0] == '+' || t[0] == '-' ? (t.size() > 1 ? t[1] : 0) : t[0];
  // After an optional sign, the first character must be a digit or a dot. So ".5" and "-2.0" pass,
  // but "-inf" does not.
  if (!((c0 >= '0' && c0 <= '9') || c0 == '.')) return false;
  for (char c : t)
    if (c == 'x' || c == 'X') return false;
  v->type = Value::Number;
  v->d = d;
  return true;
}

// Splits the text after '=' into values; strips a trailing comment.
bool ParseValues(std::string_view rest, std::vector<Value>* out, std::string* why) {
  // Walks the text with one index. Values are comma-separated with blanks around them allowed, and
  // a '#' outside a string ends the line.
  std::size_t i = 0;
  const std::size_t n = rest.size();
  auto skipBlanks = [&] {
    while (i < n && (rest[i] == ' ' || rest[i] == '\t' || rest[i] == '\r')) ++i;
  };
  for (;;) {
    skipBlanks();
    // Reached at the start and after every comma, so an empty value ("a,,b"), a trailing comma or
    // nothing at all after '=' each fail here.
    if (i >= n || rest[i] == '#') {
      *why = out->empty() ? "missing value" : "missing value after ','";
      return false;
    }
    Value v;
    if (rest[i] == '"') {
      ++i;
      std::string s;
      bool closed = false;
      while (i < n) {
        char c = rest[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\') {
          // A backslash as the last character leaves closed false, so it is reported as an
          // unclosed string.
          if (i >= n) break;
          char e = rest[i++];
          switch (e) {
            case '"': s += '"'; break;
            case '\\': s += '\\'; break;
            case 'n': s += '\n'; break;
            case 't': s += '\t'; break;
            default:
              *why = std::string("unknown escape \\") + e + " in string";
              return false;
          }
        } else {
          s += c;
        }
      }
      if (!closed) {
        *why = "string without closing quote";
        return false;
      }
      v.type = Value::String;
      v.s = std::move(s);
    } else {
      // A bare token runs until a comma, '#' or blank. That is why "1 2" stops after "1" and then
      // fails as unexpected text.
      std::size_t start = i;
      while (i < n && rest[i] != ',' && rest[i] != '#' && rest[i] != ' ' && rest[i] != '\t' &&
             rest[i] != '\r')
        ++i;
      std::string_view tok = rest.substr(start, i - start);
      if (!ParseBare(tok, &v)) {
        *why = "bad value '" + std::string(tok) + "'";
        return false;
      }
    }
    out->push_back(std::move(v));
    skipBlanks();
    // After each value, the only things allowed are the end of the line, a comment or a comma
    // followed by another value.
    if (i >= n || rest[i] == '#') return true;
    if (rest[i] != ',') {
      *why = "unexpected text after value";
      return false;
    }
    ++i;
  }
}

// ---- typed access to one setting --------------------------------------------------

[[noreturn]] void Fail(int line, const std::string& text) {
  Failure f;
  f.line = line;
  f.text = text;
  throw f;
}

// Checks the value count against an inclusive range; for example, the call with 2, 3 accepts two
// or three values.
void Count(const Setting& s, std::size_t lo, std::size_t hi) {
  if (s.values.size() < lo || s.values.size() > hi)
    Fail(s.line, "wrong number of values for '" + s.key + "'");
}

// Using at() means an index past the values throws std::out_of_range instead of reading past the
// end. Callers normally run Count first.
long long AsInt(const Setting& s, std::size_t k = 0) {
  const Value& v = s.values.at(k);
  if (v.type != Value::Int) Fail(s.line, "'" + s.key + "' needs an integer");
  return v.i;
}
// Both bounds are inclusive, and the narrowing cast is done only after the range check has passed.
int AsSmallInt(const Setting& s, long long lo, long long hi, std::size_t k = 0) {
  long long v = AsInt(s, k);
  if (v < lo || v > hi)
    Fail(s.line, "'" + s.key + "' out of range (" + std::to_string(lo) + " to " +
                     std::to_string(hi) + ")");
  return static_cast<int>(v);
}
double AsNumber(const Setting& s, std::size_t k = 0) {
  const Value& v = s.values.at(k);
  if (v.type != Value::Int && v.type != Value::Number)
    Fail(s.line, "'" + s.key + "' needs a number");
  return v.d;
}
// Only the integers 0 and 1 are accepted; true/false words or 2 fail.
bool AsBool(const Setting& s) {
  Count(s, 1, 1);
  long long v = AsInt(s);
  if (v != 0 && v != 1) Fail(s.line, "'" + s.key + "' needs 0 or 1");
  return v == 1;
}
std::string AsString(const Setting& s, std::size_t k = 0) {
  const Value& v = s.values.at(k);
  if (v.type != Value::String) Fail(s.line, "'" + s.key + "' needs a quoted string");
  return v.s;
}
std::string AsWord(const Setting& s, std::size_t k = 0) {
  const Value& v = s.values.at(k);
  if (v.type != Value::Word) Fail(s.line, "'" + s.key + "' needs a word");
  return v.s;
}
// A callback name may be given as a bare word or as a non-empty quoted string. Fail never returns,
// so no return statement is needed after it.
std::string AsName(const Setting& s) {
  Count(s, 1, 1);
  const Value& v = s.values[0];
  if (v.type == Value::Word) return v.s;
  if (v.type == Value::String && !v.s.empty()) return v.s;
  Fail(s.line, "'" + s.key + "' needs a callback name");
}
int AsColour(const Setting& s) {
  Count(s, 1, 1);
  return AsSmallInt(s, 0, 0xFFFFFF);
}
int AsPixels(const Setting& s) {
  Count(s, 1, 1);
  return AsSmallInt(s, -10000, 10000);
}
int AsSize(const Setting& s) {
  Count(s, 1, 1);
  return AsSmallInt(s, 0, 10000);
}

// Returns 0 for a word not in the table, and the caller treats 0 as an unknown kind.
int KindFromWord(const std::string& w) {
  static const std::pair<const char*, int> kinds[] = {
      {"numeric", CTRL_NUMERIC},           {"string", CTRL_STRING},
      {"text_msg", CTRL_TEXT_MSG},         {"text_box", CTRL_TEXT_BOX},
      {"command_button", CTRL_COMMAND_BUTTON}, {"toggle_button", CTRL_TOGGLE_BUTTON},
      {"binary_switch", CTRL_BINARY_SWITCH}, {"check_box", CTRL_CHECK_BOX},
      {"ring", CTRL_RING},                 {"led", CTRL_LED},
      {"table", CTRL_TABLE},               {"graph", CTRL_GRAPH},
      {"timer", CTRL_TIMER},               {"picture", CTRL_PICTURE},
      {"masked_numeric", CTRL_MASKED_NUMERIC}, {"list_box", CTRL_LIST_BOX},
  };
  for (const auto& k : kinds)
    if (w == k.first) return k.second;
  return 0;
}

int DataTypeFromWord(const std::string& w) {
  static const std::pair<const char*, int> types[] = {
      {"integer", VAL_INTEGER},
      {"unsigned_integer", VAL_UNSIGNED_INTEGER},
      {"double", VAL_DOUBLE},
      {"float", VAL_FLOAT},
      {"short_integer", VAL_SHORT_INTEGER},
      {"unsigned_short_integer", VAL_UNSIGNED_SHORT_INTEGER},
      {"char", VAL_CHAR},
      {"unsigned_char", VAL_UNSIGNED_CHAR},
  };
  for (const auto& t : types)
    if (w == t.first) return t.second;
  return 0;
}

bool IsNumericKind(int k) { return k == CTRL_NUMERIC || k == CTRL_MASKED_NUMERIC; }
bool IsTextKind(int k) { return k == CTRL_STRING || k == CTRL_TEXT_BOX || k == CTRL_TEXT_MSG; }
bool IsTwoState(int k) {
  return k == CTRL_TOGGLE_BUTTON || k == CTRL_BINARY_SWITCH || k == CTRL_CHECK_BOX ||
         k == CTRL_LED;
}
bool IsListKind(int k) { return k == CTRL_RING || k == CTRL_LIST_BOX; }

// These keys may appear several times in one block because each occurrence adds an entry. Every
// other key may appear only once per block.
bool IsRepeatable(const std::string& key) {
  return key == "listitem" || key == "column" || key == "row" || key == "cell";
}

void NoteKey(std::set<std::string>* seen, const Setting& s) {
  if (IsRepeatable(s.key)) return;
  if (!seen->insert(s.key).second) Fail(s.line, "'" + s.key + "' given twice");
}

[[noreturn]] void NotHere(const Setting& s, const char* where) {
  Fail(s.line, "unknown key '" + s.key + "' for " + where);
}

// Applies each panel setting in file order. A key outside the list below fails at its own line.
void BuildPanel(const Block& b, Panel* p) {
  std::set<std::string> seen;
  p->fileNumber = b.number;
  p->line = b.line;
  for (const Setting& s : b.settings) {
    NoteKey(&seen, s);
    const std::string& k = s.key;
    if (k == "title") {
      Count(s, 1, 1);
      p->title = AsString(s);
    } else if (k == "top" || k == "left") {
      Count(s, 1, 1);
      int v;
      if (s.values[0].type == Value::Word) {
        if (s.values[0].s != "auto") Fail(s.line, "'" + k + "' needs an integer or auto");
        v = VAL_AUTO_CENTER;
      } else {
        v = AsPixels(s);
      }
      (k == "top" ? p->top : p->left) = v;
    } else if (k == "height") {
      p->height = AsSize(s);
    } else if (k == "width") {
      p->width = AsSize(s);
    } else if (k == "callback") {
      p->callbackName = AsName(s);
      p->callbackLine = s.line;
    } else if (k == "can_minimize") {
      p->canMinimize = AsBool(s);
    } else if (k == "can_maximize") {
      p->canMaximize = AsBool(s);
    } else if (k == "close_item_visible") {
      p->closeItemVisible = AsBool(s);
    } else if (k == "close_ctrl") {
      p->closeCtrl = AsSmallInt(s, 0, 1000000);
    } else if (k == "sizable") {
      p->sizable = AsBool(s);
    } else if (k == "backcolor") {
      p->backColor = AsColour(s);
    } else {
      NotHere(s, "a panel");
    }
  }
}

// Reads the kind first, since the kind decides which keys are allowed. Settings are then checked
// one by one, and values that depend on other settings are resolved after the loop.
void BuildControl(const Block& b, Control* c) {
  c->number = b.number;
  c->line = b.line;
  const Setting* kindSetting = nullptr;
  // Scans every setting for 'kind' before anything else, so 'kind' may appear anywhere in the
  // block and still govern the keys above it.
  for (const Setting& s : b.settings)
    if (s.key == "kind") {
      if (kindSetting) Fail(s.line, "'kind' given twice");
      kindSetting = &s;
    }
  if (!kindSetting) Fail(b.line, "control " + std::to_string(b.number) + " has no 'kind'");
  Count(*kindSetting, 1, 1);
  c->kind = KindFromWord(AsWord(*kindSetting));
  if (!c->kind) Fail(kindSetting->line, "unknown control kind '" + kindSetting->values[0].s + "'");
  const int kind = c->kind;
  const char* where = "this kind of control";

  std::set<std::string> seen;
  bool widthGiven = false, heightGiven = false;
  const Setting* valueSetting = nullptr;
  const Setting* indexSetting = nullptr;
  const Setting* minSetting = nullptr;
  const Setting* maxSetting = nullptr;
  const Setting* rowsSetting = nullptr;
  const Setting* yMinSetting = nullptr;
  const Setting* yMaxSetting = nullptr;
  const Setting* sizeToText = nullptr;
  std::vector<const Setting*> cellSettings;
  std::vector<const Setting*> columnSettings;
  bool onTextGiven = false, offTextGiven = false;

  for (const Setting& s : b.settings) {
    const std::string& k = s.key;
    // Already handled, and leaving it out of seen keeps it from being reported twice.
    if (k == "kind") continue;
    NoteKey(&seen, s);
    if (k == "top") {
      c->top = AsPixels(s);
    } else if (k == "left") {
      c->left = AsPixels(s);
    } else if (k == "width") {
      c->width = AsSize(s);
      widthGiven = true;
    } else if (k == "height") {
      c->height = AsSize(s);
      heightGiven = true;
    } else if (k == "label") {
      Count(s, 1, 1);
      c->label = AsString(s);
    } else if (k == "label_visible") {
      c->labelVisible = AsBool(s);
    } else if (k == "callback") {
      c->callbackName = AsName(s);
      c->callbackLine = s.line;
    } else if (k == "mode") {
      Count(s, 1, 1);
      std::string w = AsWord(s);
      if (w == "normal") c->mode = VAL_NORMAL;
      else if (w == "indicator") c->mode = VAL_INDICATOR;
      else if (w == "hot") c->mode = VAL_HOT;
      else if (w == "validate") c->mode = VAL_VALIDATE;
      else Fail(s.line, "unknown mode '" + w + "'");
    } else if (k == "dimmed") {
      c->dimmed = AsBool(s);
    } else if (k == "visible") {
      c->visible = AsBool(s);
    } else if (k == "text_color") {
      c->textColor = AsColour(s);
    } else if (k == "text_bgcolor") {
      c->textBgColor = AsColour(s);
    } else if (k == "bold") {
      c->bold = AsBool(s);
    } else if (k == "value") {
      // Only the type-independent checks happen here. Whether the value must be a number, string,
      // 0/1 or item value is decided after the loop from the kind and the other settings.
      if (!(IsNumericKind(kind) || IsTextKind(kind) || IsTwoState(kind) || IsListKind(kind)))
        NotHere(s, where);
      Count(s, 1, 1);
      valueSetting = &s;
    } else if (k == "data_type" && IsNumericKind(kind)) {
      Count(s, 1, 1);
      c->dataType = DataTypeFromWord(AsWord(s));
      if (!c->dataType) Fail(s.line, "unknown data type '" + s.values[0].s + "'");
    } else if (k == "min" && IsNumericKind(kind)) {
      Count(s, 1, 1);
      // Only validates here. The range is applied after the loop, so it is intersected with the
      // data type's default range whatever order the keys come in.
      AsNumber(s);
      minSetting = &s;
    } else if (k == "max" && IsNumericKind(kind)) {
      Count(s, 1, 1);
      AsNumber(s);
      maxSetting = &s;
    } else if (k == "precision" && (IsNumericKind(kind) || kind == CTRL_TABLE)) {
      Count(s, 1, 1);
      c->precision = AsSmallInt(s, 0, 15);
    } else if (k == "format" && IsNumericKind(kind)) {
      Count(s, 1, 1);
      std::string w = AsWord(s);
      if (w == "decimal") c->hex = false;
      else if (w == "hex") c->hex = true;
      else Fail(s.line, "unknown format '" + w + "'");
    } else if (k == "max_length" && kind == CTRL_STRING) {
      Count(s, 1, 1);
      c->maxLength = AsSmallInt(s, 0, 100000);
    } else if (k == "size_to_text" && kind == CTRL_TEXT_MSG) {
      // Checked now so that a bad value fails at its own line, and read again after the loop.
      AsBool(s);
      sizeToText = &s;
    } else if ((k == "on_text" || k == "off_text") &&
               (kind == CTRL_TOGGLE_BUTTON || kind == CTRL_BINARY_SWITCH)) {
      Count(s, 1, 1);
      (k == "on_text" ? c->onText : c->offText) = AsString(s);
      (k == "on_text" ? onTextGiven : offTextGiven) = true;
    } else if (k == "image" && (kind == CTRL_TOGGLE_BUTTON || kind == CTRL_PICTURE)) {
      Count(s, 1, 1);
      c->imageFile = AsString(s);
    } else if ((k == "on_color" || k == "off_color") && kind == CTRL_LED) {
      (k == "on_color" ? c->onColor : c->offColor) = AsColour(s);
    } else if (k == "listitem" && IsListKind(kind)) {
      Count(s, 2, 2);
      ListItem it;
      it.label = AsString(s, 0);
      long long v = AsInt(s, 1);
      // AsInt accepts 64-bit values, so this keeps item values within what fits in an int.
      if (v < -2147483648LL || v > 2147483647LL) Fail(s.line, "item value out of range");
      it.value = static_cast<int>(v);
      c->items.push_back(std::move(it));
    } else if (k == "index" && IsListKind(kind)) {
      Count(s, 1, 1);
      AsInt(s);
      indexSetting = &s;
    } else if (k == "column" && kind == CTRL_TABLE) {
      Count(s, 2, 3);
      // Each column is only validated here and built after the loop. A column without its own type
      // takes cell_type, which may be set on a later line.
      AsString(s, 0);
      AsSmallInt(s, 0, 10000, 1);
      if (s.values.size() == 3) {
        std::string w = AsWord(s, 2);
        if (w != "numeric" && w != "string") Fail(s.line, "unknown cell type '" + w + "'");
      }
      columnSettings.push_back(&s);
    } else if (k == "cell_type" && kind == CTRL_TABLE) {
      Count(s, 1, 1);
      std::string w = AsWord(s);
      if (w == "numeric") c->cellType = VAL_CELL_NUMERIC;
      else if (w == "string") c->cellType = VAL_CELL_STRING;
      else Fail(s.line, "unknown cell type '" + w + "'");
    } else if (k == "row" && kind == CTRL_TABLE) {
      Count(s, 1, 1);
      c->rowLabels.push_back(AsString(s));
    } else if (k == "rows" && kind == CTRL_TABLE) {
      Count(s, 1, 1);
      AsSmallInt(s, 0, 100000);
      rowsSetting = &s;
    } else if (k == "cell" && kind == CTRL_TABLE) {
      Count(s, 3, 3);
      // Column and row numbers start at 1; 0 is refused here.
      AsSmallInt(s, 1, 100000, 0);
      AsSmallInt(s, 1, 100000, 1);
      // A cell value may be an Int, Number or String; bare words are refused.
      if (s.values[2].type == Value::Word) Fail(s.line, "a cell value is a number or a string");
      cellSettings.push_back(&s);
    } else if ((k == "x_label" || k == "y_label") && kind == CTRL_GRAPH) {
      Count(s, 1, 1);
      (k == "x_label" ? c->xLabel : c->yLabel) = AsString(s);
    } else if (k == "y_min" && kind == CTRL_GRAPH) {
      Count(s, 1, 1);
      c->yMin = AsNumber(s);
      yMinSetting = &s;
    } else if (k == "y_max" && kind == CTRL_GRAPH) {
      Count(s, 1, 1);
      c->yMax = AsNumber(s);
      yMaxSetting = &s;
    } else if (k == "interval" && kind == CTRL_TIMER) {
      Count(s, 1, 1);
      c->interval = AsNumber(s);
      // The interval must lie in (0, 1e6]; zero and negative values fail.
      if (!(c->interval > 0.0) || c->interval > 1.0e6) Fail(s.line, "'interval' must be above 0");
    } else if (k == "enabled" && kind == CTRL_TIMER) {
      c->enabled = AsBool(s);
    } else {
      NotHere(s, where);
    }
  }

  // Width and height fall back to per-kind defaults only when they were not set explicitly.
  if (!widthGiven) c->width = DefaultWidth(kind);
  if (!heightGiven) c->height = DefaultHeight(kind);

  if (IsNumericKind(kind)) {
    // Starts from the data type's range. This runs after the loop because data_type may come after
    // min or max.
    DefaultRange(c->dataType, &c->minValue, &c->maxValue);
    if (c->hex && (c->dataType == VAL_DOUBLE || c->dataType == VAL_FLOAT))
      Fail(b.line, "hex format needs an integer data type");
    // A given min can only raise the default minimum and a given max can only lower the default
    // maximum. For example, with a default of -10..10, min = -20 leaves -10 while min = 5 gives 5.
    if (minSetting) c->minValue = std::max(c->minValue, AsNumber(*minSetting));
    if (maxSetting) c->maxValue = std::min(c->maxValue, AsNumber(*maxSetting));
    if (minSetting || maxSetting) c->rangeSet = true;
    if (c->minValue > c->maxValue)
      Fail(maxSetting ? maxSetting->line : minSetting->line, "'min' is above 'max'");
    // Without a value the number starts at 0.0. In either case it goes through CoerceNumber only
    // once the range and data type are final.
    if (valueSetting) c->num = AsNumber(*valueSetting);
    else c->num = 0.0;
    c->num = CoerceNumber(*c, c->num);
  } else if (IsTextKind(kind)) {
    if (valueSetting) c->text = AsString(*valueSetting);
    // For a text message, text and label are kept equal: value wins when given, otherwise the
    // label is copied into text. Size-to-text defaults to on only when no width was given.
    if (kind == CTRL_TEXT_MSG) {
      if (valueSetting) c->label = c->text;
      else c->text = c->label;
      c->sizeToText = sizeToText ? AsBool(*sizeToText) : !widthGiven;
    }
  } else if (IsTwoState(kind)) {
    // AsBool here also enforces 0 or 1 on the value, which the loop only counted.
    if (valueSetting) c->state = AsBool(*valueSetting) ? 1 : 0;
    if (kind == CTRL_TOGGLE_BUTTON) {
      // A toggle button without on/off text ends up with empty strings rather than any text the
      // Control started with.
      if (!onTextGiven) c->onText = "";
      if (!offTextGiven) c->offText = "";
    }
  } else if (IsListKind(kind)) {
    if (valueSetting && indexSetting) Fail(indexSetting->line, "give 'value' or 'index', not both");
    // The default selection is the first item, or -1 when the list is empty.
    c->index = c->items.empty() ? -1 : 0;
    if (valueSetting) {
      long long v = AsInt(*valueSetting);
      int found = -1;
      // The value selects the first item whose value matches; a value no item has is an error.
      for (std::size_t i = 0; i < c->items.size(); ++i)
        if (c->items[i].value == v) {
          found = static_cast<int>(i);
          break;
        }
      if (found < 0) Fail(valueSetting->line, "no item has the value " + std::to_string(v));
      c->index = found;
    }
    if (indexSetting) {
      long long i = AsInt(*indexSetting);
      if (i < 0 || i >= static_cast<long long>(c->items.size()))
        Fail(indexSetting->line, "'index' is outside the items");
      c->index = static_cast<int>(i);
    }
  } else if (kind == CTRL_TABLE) {
    for (const Setting* s : columnSettings) {
      TableColumn col;
      col.label = AsString(*s, 0);
      col.width = AsSmallInt(*s, 0, 10000, 1);
      col.type = c->cellType;
      if (s->values.size() == 3)
        col.type = AsWord(*s, 2) == "string" ? VAL_CELL_STRING : VAL_CELL_NUMERIC;
      c->columns.push_back(std::move(col));
    }
    // rows may only add empty rows. For example, with 2 'row' lines and rows = 5, three empty
    // labels are appended and five rows of cells are made; rows = 1 would fail.
    std::size_t rows = c->rowLabels.size();
    if (rowsSetting) {
      std::size_t r = static_cast<std::size_t>(AsInt(*rowsSetting));
      if (r < rows) Fail(rowsSetting->line, "'rows' is below the number of 'row' lines");
      rows = r;
    }
    c->rowLabels.resize(rows);
    c->cells.assign(rows, {});
    for (auto& row : c->cells) {
      // Every row gets one cell per column, and each cell starts with its column's type.
      row.resize(c->columns.size());
      for (std::size_t j = 0; j < c->columns.size(); ++j) row[j].type = c->columns[j].type;
    }
    for (const Setting* s : cellSettings) {
      // The first value is the column and the second the row, both starting at 1. For example,
      // 'cell = 2, 3, 4.5' sets cells[2][1] to the number 4.5, and a string value makes that one
      // cell a string cell.
      std::size_t col = static_cast<std::size_t>(AsInt(*s, 0));
      std::size_t row = static_cast<std::size_t>(AsInt(*s, 1));
      if (col > c->columns.size() || row > rows) Fail(s->line, "cell outside the table");
      TableCell& cell = c->cells[row - 1][col - 1];
      const Value& v = s->values[2];
      if (v.type == Value::String) {
        cell.type = VAL_CELL_STRING;
        cell.text = v.s;
      } else {
        cell.type = VAL_CELL_NUMERIC;
        cell.number = v.d;
      }
    }
  } else if (kind == CTRL_GRAPH) {
    // Exactly one of the two given is an error; with neither, yFixed stays untouched.
    if ((yMinSetting == nullptr) != (yMaxSetting == nullptr))
      Fail((yMinSetting ? yMinSetting : yMaxSetting)->line, "give both 'y_min' and 'y_max'");
    if (yMinSetting) {
      // The bounds must be strictly ordered, so equal values are refused.
      if (!(c->yMin < c->yMax)) Fail(yMaxSetting->line, "'y_min' must be below 'y_max'");
      c->yFixed = true;
    }
  }
}

void BuildMenuItem(const Block& b, MenuItemRec* it) {
  std::set<std::string> seen;
  it->number = b.number;
  it->line = b.line;
  for (const Setting& s : b.settings) {
    NoteKey(&seen, s);
    if (s.key == "name") {
      Count(s, 1, 1);
      it->name = AsString(s);
    } else if (s.key == "callback") {
      it->callbackName = AsName(s);
      it->callbackLine = s.line;
    } else if (s.key == "separator") {
      it->separator = AsBool(s);
    } else if (s.key == "dimmed") {
      it->dimmed = AsBool(s);
    } else if (s.key == "checked") {
      it->checked = AsBool(s);
    } else {
      NotHere(s, "a menu item");
    }
  }
  // Checked after the loop so the order of separator, name and callback in the block does not
  // matter.
  if (it->separator && (!it->name.empty() || !it->callbackName.empty()))
    Fail(b.line, "a separator has no name and no callback");
}

// Turns the text into blocks in file order. Every setting is attached to the latest header, so
// each block owns the lines up to the next header.
std::vector<Block> SplitBlocks(const std::string& text) {
  std::vector<Block> blocks;
  std::size_t pos = 0;
  int lineNo = 0;
  // When the text begins with these three bytes, reading starts after them, while line numbering
  // still starts at 1.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  // Uses <= so a last line without a newline is still read. Setting pos past the size then ends
  // the loop.
  while (pos <= text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line(text.data() + pos, (nl == std::string::npos ? text.size() : nl) - pos);
    ++lineNo;
    pos = nl == std::string::npos ? text.size() + 1 : nl + 1;

    std::string_view t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    std::size_t eq = std::string_view::npos;
    {
      // '=' outside a string
      bool inStr = false;
      // A quote toggles string mode. Outside a string, '#' ends the search and '=' marks a
      // setting, so "panel 1 # a = b" is a header.
      for (std::size_t k = 0; k < t.size(); ++k) {
        if (t[k] == '"') inStr = !inStr;
        if (!inStr && t[k] == '#') break;
        if (!inStr && t[k] == '=') {
          eq = k;
          break;
        }
      }
    }
    if (eq != std::string_view::npos) {
      std::string_view key = Trim(t.substr(0, eq));
      if (key.empty()) Fail(lineNo, "missing key before '='");
      // Keys may contain only lowercase letters, digits and underscore; any uppercase letter
      // fails.
      for (char c : key)
        if (!IsIdentChar(c) || (c >= 'A' && c <= 'Z'))
          Fail(lineNo, "bad key '" + std::string(key) + "'");
      // Together with the check on headers below, this guarantees that the first block is a panel.
      // BuildFile relies on that when it uses cur.
      if (blocks.empty()) Fail(lineNo, "setting before any 'panel' header");
      Setting s;
      s.key = std::string(key);
      s.line = lineNo;
      std::string why;
      if (!ParseValues(t.substr(eq + 1), &s.values, &why)) Fail(lineNo, why);
      blocks.back().settings.push_back(std::move(s));
      continue;
    }
    // a header
    std::size_t cut = t.find('#');
    // The header drops its comment and then splits at the first blank or tab. For example,
    // "control 12 # ok" gives word "control" and arg "12".
    std::string_view h = Trim(t.substr(0, cut));
    std::size_t sp = h.find_first_of(" \t");
    std::string_view word = h.substr(0, sp);
    std::string_view arg = sp == std::string_view::npos ? std::string_view() : Trim(h.substr(sp));
    Block b;
    b.line = lineNo;
    if (word == "panel") b.kind = Block::PanelB;
    else if (word == "control") b.kind = Block::ControlB;
    else if (word == "menubar") b.kind = Block::MenuBarB;
    else if (word == "menu") b.kind = Block::MenuB;
    else if (word == "item") b.kind = Block::ItemB;
    else Fail(lineNo, "expected a header or 'key = value', found '" + std::string(h) + "'");
    if (b.kind == Block::MenuBarB) {
      if (!arg.empty()) Fail(lineNo, "'menubar' takes no number");
    } else {
      Value v;
      // Every numbered header needs one integer from 1 to 1000000. Words, floats or extra text
      // after the number make ParseBare or the type check fail.
      if (arg.empty() || !ParseBare(arg, &v) || v.type != Value::Int || v.i < 1 ||
          v.i > 1000000)
        Fail(lineNo, "'" + std::string(word) + "' needs a number from 1");
      b.number = static_cast<int>(v.i);
    }
    if (blocks.empty() && b.kind != Block::PanelB)
      Fail(lineNo, "'" + std::string(word) + "' before any 'panel' header");
    blocks.push_back(std::move(b));
  }
  return blocks;
}

void BuildFile(const std::vector<Block>& blocks, FileDef* out) {
  // cur always points at the latest panel, and control, menubar, menu and item blocks attach to
  // it. It is set before use because SplitBlocks makes the first block a panel.
  PanelDef* cur = nullptr;
  int curMenu = 0;
  std::set<int> panelNumbers;
  std::set<int> controlNumbers;
  std::set<int> menuNumbers;
  for (const Block& b : blocks) {
    switch (b.kind) {
      case Block::PanelB: {
        // Panel numbers must be unique in the file. Control and menu numbers are reset below, so
        // they only need to be unique within one panel.
        if (!panelNumbers.insert(b.number).second)
          Fail(b.line, "panel " + std::to_string(b.number) + " defined twice");
        out->panels.emplace_back();
        // cur is taken after emplace_back, and later blocks only ever add to this latest panel.
        cur = &out->panels.back();
        BuildPanel(b, &cur->panel);
        curMenu = 0;
        controlNumbers.clear();
        menuNumbers.clear();
        break;
      }
      case Block::ControlB: {
        if (!controlNumbers.insert(b.number).second)
          Fail(b.line, "control " + std::to_string(b.number) + " defined twice in this panel");
        Control c;
        BuildControl(b, &c);
        cur->controls.push_back(std::move(c));
        break;
      }
      case Block::MenuBarB:
        // Menus in a panel need its one menubar first; a second menubar or a setting under it
        // fails.
        if (cur->hasMenuBar) Fail(b.line, "a panel has at most one 'menubar'");
        if (!b.settings.empty()) Fail(b.settings[0].line, "'menubar' takes no settings");
        cur->hasMenuBar = true;
        break;
      case Block::MenuB: {
        if (!cur->hasMenuBar) Fail(b.line, "'menu' without a 'menubar' in this panel");
        // Menus and items share one set of numbers per panel, so a menu and an item cannot have
        // the same number.
        if (!menuNumbers.insert(b.number).second)
          Fail(b.line, "number " + std::to_string(b.number) + " used twice in this menu bar");
        MenuRec m;
        m.number = b.number;
        std::set<std::string> seen;
        for (const Setting& s : b.settings) {
          NoteKey(&seen, s);
          if (s.key == "name") {
            Count(s, 1, 1);
            m.name = AsString(s);
          } else if (s.key == "dimmed") {
            m.dimmed = AsBool(s);
          } else {
            NotHere(s, "a menu");
          }
        }
        cur->menuBar.menus.push_back(std::move(m));
        // Items attach to the most recent menu. A new panel resets this to 0, so an item straight
        // after a panel header fails.
        curMenu = b.number;
        break;
      }
      case Block::ItemB: {
        if (!curMenu) Fail(b.line, "'item' without a 'menu' above it");
        if (!menuNumbers.insert(b.number).second)
          Fail(b.line, "number " + std::to_string(b.number) + " used twice in this menu bar");
        MenuItemRec it;
        BuildMenuItem(b, &it);
        it.menu = curMenu;
        cur->menuBar.items.push_back(std::move(it));
        break;
      }
    }
  }
}

}  // namespace

bool ParsePanelFile(const std::string& displayName, const std::string& text, FileDef* out,
                    std::string* error) {
  *out = FileDef{};
  // When the whole text is invalid, the file is checked line by line to report the first bad line.
  // A newline byte never sits inside a valid multi-byte sequence, so splitting the text at
  // newlines is fine.
  if (!platform::IsValidUtf8(text)) {
    // name the first line that breaks UTF-8
    int line = 1;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == '\n') {
        if (!platform::IsValidUtf8(text.substr(start, i - start))) break;
        ++line;
        start = i + 1;
      }
    }
    *error = displayName + ":" + std::to_string(line) + ": text is not valid UTF-8";
    return false;
  }
  try {
    // Failures anywhere in splitting or building arrive as a Failure carrying the line number.
    std::vector<Block> blocks = SplitBlocks(text);
    BuildFile(blocks, out);
  } catch (const Failure& f) {
    *error = displayName + ":" + std::to_string(f.line) + ": " + f.text;
    *out = FileDef{};
    return false;
  } catch (const std::exception& e) {
    *error = displayName + ": " + e.what();
    *out = FileDef{};
    return false;
  }
  return true;
}

}  // namespace uiimpl
