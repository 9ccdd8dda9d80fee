#include "platform/ini.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "io_test_util.h"

namespace {

// Lets unique_ptr release the reader through Ini_Dispose, also when an ASSERT leaves the test
// early.
struct IniDeleter {
  void operator()(IniFile* ini) const { Ini_Dispose(ini); }
};
using IniPtr = std::unique_ptr<IniFile, IniDeleter>;

class IniTest : public ::testing::Test {
 protected:
  // Every call overwrites the same file name, and EXPECT_EQ (not ASSERT) lets a failed read still
  // return the object, so the later checks report what was loaded.
  IniPtr Load(const std::string& bytes) {
    iotest::WriteFile(dir_ / "language.ini", bytes);
    IniPtr ini(Ini_New(0));
    EXPECT_EQ(Ini_ReadFromFile(ini.get(), (dir_ / "language.ini").c_str()), 0);
    return ini;
  }
  static std::string Get(IniText ini, const char* section, const char* key) {
    std::string v = "<none>";
    Ini_GetStringCopy(ini, section, key, &v);
    return v;
  }
  static std::string Section(IniText ini, int n) {
    const char* name = nullptr;
    return Ini_NthSectionName(ini, n, &name) ? std::string(name) : std::string("<none>");
  }
  testsupport::TempDir dir_;
};

// The comment line is skipped, values are trimmed, and only the first '=' splits a line, so "0002
// = a = b" yields "a = b"; a section with no items still counts.
TEST_F(IniTest, Utf8SectionsKeepFileOrder) {
  IniPtr ini = Load(
      "; languages\n"
      "[Español]\n"
      "0000 = Archivo\n"
      "0001=  Configuración  \n"
      "0001 = second copy\n"
      "\n"
      "[English]\n"
      "0000 = File\n"
      "0002 = a = b\n"
      "[Русский]\n"
      "0000 = Файл\n"
      "[Empty]\n");
  ASSERT_EQ(Ini_NumberOfSections(ini.get()), 4);
  EXPECT_EQ(Section(ini.get(), 1), "Español");
  EXPECT_EQ(Section(ini.get(), 2), "English");
  EXPECT_EQ(Section(ini.get(), 3), "Русский");
  EXPECT_EQ(Section(ini.get(), 4), "Empty");
  EXPECT_EQ(Section(ini.get(), 0), "<none>");
  EXPECT_EQ(Section(ini.get(), 5), "<none>");

  // Three items, because both "0001" lines are counted although a lookup returns only the first.
  EXPECT_EQ(Ini_NumberOfItems(ini.get(), "Español"), 3);
  EXPECT_EQ(Ini_NumberOfItems(ini.get(), "Empty"), 0);
  EXPECT_EQ(Get(ini.get(), "Español", "0001"), "Configuración");  // trimmed; the first wins
  EXPECT_EQ(Get(ini.get(), "english", "0002"), "a = b");         // sections ignore case
  EXPECT_EQ(Get(ini.get(), "Русский", "0000"), "Файл");
  EXPECT_EQ(Ini_ItemExists(ini.get(), "English", "0000"), 1);
  EXPECT_EQ(Ini_ItemExists(ini.get(), "English", "0001"), 0);
}

TEST_F(IniTest, MissingSectionsKeysAndFiles) {
  IniPtr ini = Load("[English]\n0000 = File\n");
  EXPECT_EQ(Ini_NumberOfItems(ini.get(), "Deutsch"), 0);
  EXPECT_EQ(Ini_ItemExists(ini.get(), "Deutsch", "0000"), 0);
  std::string copy = "untouched";
  EXPECT_EQ(Ini_GetStringCopy(ini.get(), "Deutsch", "0000", &copy), 0);
  EXPECT_EQ(Ini_GetStringCopy(ini.get(), "English", "9999", &copy), 0);
  EXPECT_EQ(copy, "untouched");
  // A null section name is treated as a missing one and gives 0 items.
  EXPECT_EQ(Ini_NumberOfItems(ini.get(), nullptr), 0);

  IniPtr none(Ini_New(0));
  // A file that cannot be read gives a negative result and leaves the reader with no sections.
  EXPECT_LT(Ini_ReadFromFile(none.get(), (dir_ / "no such file.ini").c_str()), 0);
  EXPECT_EQ(Ini_NumberOfSections(none.get()), 0);
}

TEST_F(IniTest, Windows1252FileIsConverted) {
  // These bytes are not valid UTF-8, so the file is read as Windows-1252 and converted: the
  // section name matches the UTF-8 "Español" used for the lookup.
  IniPtr ini = Load("[Espa\xF1ol]\r\n0000 = Configuraci\xF3n \x80 \x93ok\x94\r\n");
  EXPECT_EQ(Section(ini.get(), 1), "Español");
  EXPECT_EQ(Get(ini.get(), "Español", "0000"), "Configuración € “ok”");
}

TEST_F(IniTest, CrlfAndByteOrderMark) {
  // The leading byte order mark is dropped, CRLF ends lines like LF, "0001=" gives an empty value,
  // and key lookups ignore case ("KEY" finds "key").
  IniPtr ini = Load("\xEF\xBB\xBF[English]\r\n0000 = File\r\n0001=\r\n\r\n[Second]\r\nkey = v\r\n");
  ASSERT_EQ(Ini_NumberOfSections(ini.get()), 2);
  EXPECT_EQ(Section(ini.get(), 1), "English");
  EXPECT_EQ(Get(ini.get(), "English", "0000"), "File");
  EXPECT_EQ(Get(ini.get(), "English", "0001"), "");
  EXPECT_EQ(Get(ini.get(), "Second", "KEY"), "v");
}

TEST(TextConversion, Utf8Validity) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {{"plain", true},
                        {"\xC3\xB1 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
                        {"\xF1", false},              // a Windows-1252 ñ
                        {"\xC0\xAF", false},          // overlong
                        {"\xE0\x80\xAF", false},      // overlong
                        {"\xED\xA0\x80", false},      // surrogate
                        {"\xE2\x82", false},          // cut short
                        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
                        {"\x80", false}};
  // The text is streamed too, so a failing case names its input.
  for (const Case& c : cases) EXPECT_EQ(platform::IsValidUtf8(c.text), c.valid) << c.text;
}

TEST(TextConversion, CodePages) {
  struct Case {
    std::string (*convert)(const std::string&);
    std::string in, out;
  };
  const Case cases[] = {
      {platform::Cp1252ToUtf8, "abc", "abc"},
      {platform::Cp1252ToUtf8, "\x80\x8A\x9F", "€ŠŸ"},
      {platform::Cp1252ToUtf8, "\xE9\xFF\xA0", "éÿ\u00A0"},
      {platform::Cp1252ToUtf8, "\x81\x9D", "\u0081\u009D"},  // unassigned: the C1 control
      {platform::Cp1251ToUtf8, "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
      {platform::Cp1251ToUtf8, "\xC0\xFF\xA8\xB8\xB9", "АяЁё№"},
      {platform::Cp1251ToUtf8, "\x80\x88\xA5", "Ђ€Ґ"},
  };
  // Every converted string must also pass IsValidUtf8, so no conversion may yield bytes the reader
  // would then take for Windows-1252.
  for (const Case& c : cases) {
    std::string got = c.convert(c.in);
    EXPECT_EQ(got, c.out);
    EXPECT_TRUE(platform::IsValidUtf8(got));
  }
}

TEST(TextConversion, ReadTextFileUtf8) {
  testsupport::TempDir dir;
  iotest::WriteFile(dir / "utf8.txt", "\xEF\xBB\xBF" "caf\xC3\xA9");
  iotest::WriteFile(dir / "cp1252.txt", "caf\xE9");
  std::string text;
  // A UTF-8 file with a byte order mark and a Windows-1252 file both come back as the same UTF-8
  // "café"; a missing file returns false.
  ASSERT_TRUE(platform::ReadTextFileUtf8(dir / "utf8.txt", &text));
  EXPECT_EQ(text, "café");
  ASSERT_TRUE(platform::ReadTextFileUtf8(dir / "cp1252.txt", &text));
  EXPECT_EQ(text, "café");
  EXPECT_FALSE(platform::ReadTextFileUtf8(dir / "missing.txt", &text));
}

}  // namespace
