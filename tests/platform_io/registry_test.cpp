/*
 * Exercises the file-backed registry through its WT_Reg* calls, under two roots, HKLM and HKCU.
 * Most tests write values and call platform::RegistryReload before reading them back. They check
 * the store file itself as well: a header line, then one line per value with tab-separated root,
 * key, name, type and value. Each test runs against the fixture's TempRegistry. The tests that
 * point VKT_REGISTRY_FILE somewhere else end by setting it back to reg_.file(), so that later
 * tests find the fixture store again.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "io_test_util.h"

namespace {

// This key is three levels deep, so "SOFTWARE\\VKT1" is a parent key of it.
constexpr const char* kKey = "SOFTWARE\\VKT1\\Language";

class RegistryTest : public ::testing::Test {
 protected:
  // Returns the value text, or "<missing>" for any status other than WT_NoError. This includes
  // WT_BufferTooSmall for values of 300 bytes or more. The raw status goes to *status when asked,
  // so a failure can be told from a stored "<missing>".
  std::string ReadString(const char* key, const char* name, int* status = nullptr) {
    char buf[300];
    int r = WT_RegReadString(WT_KEY_HKLM, key, name, buf, sizeof buf, nullptr);
    if (status) *status = r;
    return r == WT_NoError ? std::string(buf) : std::string("<missing>");
  }
  testsupport::TempRegistry reg_;
};

TEST_F(RegistryTest, StringsAndDwordsRoundTripThroughTheFile) {
  ASSERT_EQ(WT_RegWriteString(WT_KEY_HKLM, kKey, "Language", "2"), 0);
  // 4000000000 is above the signed 32-bit range but fits in 32 unsigned bits, so it must come back
  // unchanged.
  ASSERT_EQ(WT_RegWriteULong(WT_KEY_HKLM, "SOFTWARE\\VKT1\\GSM", "Extra_timeout", 4000000000ul), 0);
  // Writing the same key and name again must leave one value, "3", not a second entry.
  ASSERT_EQ(WT_RegWriteString(WT_KEY_HKLM, kKey, "Language", "3"), 0);  // overwrite
  // HKCU is a separate root, so this write must not touch the HKLM value read back below.
  ASSERT_EQ(WT_RegWriteString(WT_KEY_HKCU, kKey, "Language", "other root"), 0);

  platform::RegistryReload();
  EXPECT_EQ(ReadString(kKey, "Language"), "3");
  unsigned long v = 0;
  EXPECT_EQ(WT_RegReadULong(WT_KEY_HKLM, "SOFTWARE\\VKT1\\GSM", "Extra_timeout", &v), 0);
  EXPECT_EQ(v, 4000000000ul);
  char buf[32];
  ASSERT_EQ(WT_RegReadString(WT_KEY_HKCU, kKey, "Language", buf, sizeof buf, nullptr), 0);
  EXPECT_STREQ(buf, "other root");

  // Values are 32 bits wide.
  ASSERT_EQ(WT_RegWriteULong(WT_KEY_HKLM, kKey, "Wide", 0x1FFFFFFFFul), 0);
  platform::RegistryReload();
  EXPECT_EQ(WT_RegReadULong(WT_KEY_HKLM, kKey, "Wide", &v), 0);
  // 0x1FFFFFFFF keeps only its low 32 bits, so it reads back as 0xFFFFFFFF.
  EXPECT_EQ(v, 0xFFFFFFFFul);

  EXPECT_EQ(WT_RegRemoveValue(WT_KEY_HKLM, kKey, "Language"), 0);
  platform::RegistryReload();
  EXPECT_EQ(ReadString(kKey, "Language"), "<missing>");
}

TEST_F(RegistryTest, MissingValuesReadAsNegativeAndEmpty) {
  ASSERT_EQ(WT_RegWriteString(WT_KEY_HKLM, kKey, "Language", "1"), 0);
  ASSERT_EQ(WT_RegWriteULong(WT_KEY_HKLM, kKey, "Count", 5), 0);
  struct Case {
    const char* what;
    const char* key;
    const char* name;
    int expected;
  };
  // In the "parent key only" case the key exists only as a prefix of kKey, and that prefix is not
  // a key of its own.
  const Case cases[] = {{"no key", "SOFTWARE\\Nothing", "Language", WT_KeyNotFound},
                        {"no value", kKey, "Main", WT_ValueNotFound},
                        {"parent key only", "SOFTWARE\\VKT1", "Language", WT_KeyNotFound}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The outputs start dirty ("junk", 99 and 77) to show that every failed read clears its
    // outputs to an empty text and zero.
    char buf[16] = "junk";
    unsigned int size = 99;
    EXPECT_EQ(WT_RegReadString(WT_KEY_HKLM, c.key, c.name, buf, sizeof buf, &size), c.expected);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(size, 0u);
    unsigned long v = 77;
    EXPECT_EQ(WT_RegReadULong(WT_KEY_HKLM, c.key, c.name, &v), c.expected);
    EXPECT_EQ(v, 0ul);
  }
  // The other type, a bad root and null arguments are negative too.
  char buf[16] = "junk";
  unsigned long v = 77;
  // Reading a dword as a string, or a string as a dword, fails and still clears the output.
  EXPECT_LT(WT_RegReadString(WT_KEY_HKLM, kKey, "Count", buf, sizeof buf, nullptr), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_LT(WT_RegReadULong(WT_KEY_HKLM, kKey, "Language", &v), 0);
  EXPECT_EQ(v, 0ul);
  EXPECT_LT(WT_RegReadString(99, kKey, "Language", buf, sizeof buf, nullptr), 0);
  EXPECT_LT(WT_RegWriteString(WT_KEY_HKLM, nullptr, "x", "y"), 0);
  EXPECT_LT(WT_RegWriteString(WT_KEY_HKLM, kKey, "x", nullptr), 0);
  // Removing a value that never existed is an error, not a silent success.
  EXPECT_LT(WT_RegRemoveValue(WT_KEY_HKLM, kKey, "never there"), 0);
}

TEST_F(RegistryTest, ASmallBufferGetsACutTerminatedText) {
  ASSERT_EQ(WT_RegWriteString(WT_KEY_HKLM, kKey, "Long", "0123456789"), 0);
  char buf[5];
  unsigned int size = 0;
  // With a 5-byte buffer the read stores 4 characters and the terminator ("0123"). It reports the
  // full length 10 in size, so the caller knows 11 bytes are needed.
  EXPECT_EQ(WT_RegReadString(WT_KEY_HKLM, kKey, "Long", buf, sizeof buf, &size), WT_BufferTooSmall);
  EXPECT_STREQ(buf, "0123");
  EXPECT_EQ(size, 10u);
}

// The first write fixes the spelling "Vkt1\\Language" and "Language". Later writes in other cases
// reach the same key and value, and the file keeps the first spelling everywhere, so "LANGUAGE"
// never appears in it.
TEST_F(RegistryTest, KeyPathsIgnoreCaseAndKeepTheWrittenCase) {
  ASSERT_EQ(WT_RegWriteString(WT_KEY_HKLM, "SOFTWARE\\Vkt1\\Language", "Language", "1"), 0);
  EXPECT_EQ(ReadString("software\\VKT1\\language", "LANGUAGE"), "1");
  ASSERT_EQ(WT_RegWriteString(WT_KEY_HKLM, "software\\vkt1\\LANGUAGE", "language", "2"), 0);
  ASSERT_EQ(WT_RegWriteString(WT_KEY_HKLM, "SOFTWARE\\VKT1\\LANGUAGE", "Other", "3"), 0);
  platform::RegistryReload();
  EXPECT_EQ(ReadString("SOFTWARE\\Vkt1\\Language", "Language"), "2");
  std::string file = iotest::ReadFile(reg_.file());
  // In the file a key's backslashes are doubled and fields are separated by tabs.
  EXPECT_NE(file.find("SOFTWARE\\\\Vkt1\\\\Language\tLanguage\tstring\t2"), std::string::npos) << file;
  EXPECT_NE(file.find("SOFTWARE\\\\Vkt1\\\\Language\tOther\tstring\t3"), std::string::npos) << file;
  EXPECT_EQ(file.find("LANGUAGE"), std::string::npos) << file;
}

// Each name is used both as the last key part and as the value name. Every name must come back
// unchanged after a reload: path-like names, names with line breaks, tabs, control bytes,
// backslashes or '=', the empty name, UTF-8 text and a 600-character name.
TEST_F(RegistryTest, HostileNamesAreOnlyData) {
  const std::string names[] = {
      "../../../../tmp/escape", "/etc/passwd", "a=b", "line\nbreak\r\n", "tab\there",
      "back\\slash\\", "\\x41 not hex", "\x01\x1f\x7f", "# like a comment", "",
      "Espa\xC3\xB1ol \xD0\x96", std::string(600, 'k')};
  for (const std::string& n : names) {
    std::string key = "SOFTWARE\\" + n;
    ASSERT_EQ(WT_RegWriteString(WT_KEY_HKLM, key.c_str(), n.c_str(), ("v:" + n).c_str()), 0);
  }
  platform::RegistryReload();
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    std::string key = "SOFTWARE\\" + n;
    char buf[1024];
    ASSERT_EQ(WT_RegReadString(WT_KEY_HKLM, key.c_str(), n.c_str(), buf, sizeof buf, nullptr), 0);
    EXPECT_EQ(std::string(buf), "v:" + n);
  }
  // One file and nothing else, beside the store or anywhere the names point.
  int entries = 0;
  // Only the store file may exist in its folder, so no name turned into a file of its own.
  for (const auto& e : std::filesystem::directory_iterator(reg_.dir().path())) {
    EXPECT_EQ(e.path().string(), reg_.file());
    ++entries;
  }
  EXPECT_EQ(entries, 1);
  // The first name would reach /tmp/escape if it were ever used as a path.
  EXPECT_FALSE(std::filesystem::exists("/tmp/escape"));
}

TEST_F(RegistryTest, ReadsAHandWrittenFileAndSkipsBrokenLines) {
  // The loader skips the header comment and turns escaped \t and \n in values into a tab and a
  // newline. It also takes a last line without a newline. Lines with too few fields, an unknown
  // root, a non-numeric dword or an unknown escape are dropped one by one, and the rest still
  // load.
  iotest::WriteFile(reg_.file(),
                    "# vkt1 registry\n"
                    "HKLM\tSOFTWARE\\\\VKT1\tMain\tstring\tsecret\\tvalue\\n\n"
                    "HKLM\tSOFTWARE\\\\VKT1\tCount\tdword\t42\n"
                    "HKLM\tbroken line\n"
                    "XX\tSOFTWARE\\\\VKT1\tBadRoot\tstring\tx\n"
                    "HKLM\tSOFTWARE\\\\VKT1\tBadNumber\tdword\t12abc\n"
                    "HKLM\tSOFTWARE\\\\VKT1\tBadEscape\tstring\tx\\q\n"
                    "HKLM\tSOFTWARE\\\\VKT1\tLast\tstring\tno newline at the end");
  platform::RegistryReload();
  EXPECT_EQ(ReadString("SOFTWARE\\VKT1", "Main"), "secret\tvalue\n");
  unsigned long v = 0;
  EXPECT_EQ(WT_RegReadULong(WT_KEY_HKLM, "SOFTWARE\\VKT1", "Count", &v), 0);
  EXPECT_EQ(v, 42ul);
  // Each broken line's value reads as missing with a negative status; "12abc" is not taken as 12.
  for (const char* bad : {"BadRoot", "BadNumber", "BadEscape"}) {
    int status = 0;
    EXPECT_EQ(ReadString("SOFTWARE\\VKT1", bad, &status), "<missing>") << bad;
    EXPECT_LT(status, 0);
  }
  EXPECT_EQ(ReadString("SOFTWARE\\VKT1", "Last"), "no newline at the end");
}

TEST_F(RegistryTest, WritesReplaceTheFileWhole) {
  ASSERT_EQ(WT_RegWriteString(WT_KEY_HKLM, kKey, "A", "1"), 0);
  ASSERT_EQ(WT_RegWriteString(WT_KEY_HKLM, kKey, "B", "2"), 0);
  std::string file = iotest::ReadFile(reg_.file());
  // The whole text is compared: the header comes first, then the values in the order they were
  // written.
  EXPECT_EQ(file,
            "# vkt1 registry\n"
            "HKLM\tSOFTWARE\\\\VKT1\\\\Language\tA\tstring\t1\n"
            "HKLM\tSOFTWARE\\\\VKT1\\\\Language\tB\tstring\t2\n");
  struct stat st {};
  ASSERT_EQ(stat(reg_.file().c_str(), &st), 0);
  // Owner-only read and write access is required.
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // the password store lives here
  // No temporary file is left behind.
  int entries = 0;
  // Exactly one entry means no temporary or backup file remains after the two writes.
  for (const auto& e : std::filesystem::directory_iterator(reg_.dir().path())) (void)e, ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(RegistryTest, AFailedWriteChangesNothing) {
  testsupport::TempDir dir;
  // "plain" is a regular file, so "plain/registry" can never be created. The write must fail, and
  // the read after it shows the value was not kept either.
  iotest::WriteFile(dir / "plain", "x");  // a file where the store's folder should be
  std::string file = dir / "plain/registry";
  setenv("VKT_REGISTRY_FILE", file.c_str(), 1);
  platform::RegistryReload();
  EXPECT_EQ(WT_RegWriteString(WT_KEY_HKLM, kKey, "A", "1"), WT_WriteFailed);
  EXPECT_EQ(ReadString(kKey, "A"), "<missing>");

  // A store that is there but cannot be read (a link to itself, as root cannot be
  // kept from reading a file) is never replaced by what little the cache holds.
  std::string looped = dir / "looped";
  // The link points at itself, so opening it fails for every user, root included.
  std::filesystem::create_symlink("looped", looped);
  setenv("VKT_REGISTRY_FILE", looped.c_str(), 1);
  platform::RegistryReload();
  EXPECT_EQ(WT_RegWriteString(WT_KEY_HKLM, kKey, "A", "1"), WT_WriteFailed);
  // The link is still a link, so the failed write did not replace it with a new file.
  EXPECT_TRUE(std::filesystem::is_symlink(looped));
  // Puts the fixture store back for the tests that follow.
  setenv("VKT_REGISTRY_FILE", reg_.file().c_str(), 1);
}

// With VKT_REGISTRY_FILE unset, the store path is XDG_CONFIG_HOME followed by "vkt1/registry".
TEST_F(RegistryTest, DefaultFileIsUnderTheConfigFolder) {
  testsupport::TempDir home;
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  // The old value is copied before setenv, because later setenv or unsetenv calls may overwrite
  // the string getenv returned.
  std::string savedXdg = oldXdg ? oldXdg : "";
  unsetenv("VKT_REGISTRY_FILE");
  setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
  platform::RegistryReload();
  EXPECT_EQ(platform::RegistryFilePath(), home / "vkt1/registry");
  EXPECT_EQ(WT_RegWriteString(WT_KEY_HKLM, kKey, "A", "1"), 0);  // makes the folder
  EXPECT_TRUE(std::filesystem::is_regular_file(home / "vkt1/registry"));
  if (oldXdg)
    setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  // Points back at the fixture store and reloads, so the next test does not use the temporary
  // home.
  setenv("VKT_REGISTRY_FILE", reg_.file().c_str(), 1);
  platform::RegistryReload();
}

}  // namespace
