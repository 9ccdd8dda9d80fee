/*
 * Tests the date, time, folder, file and disk helpers and platform::RunProcess. Date and time
 * texts are checked first against a clock fixed by SetFixedDateTime, then against the real clock
 * with the Matches pattern helper. The RunProcess tests check several things: arguments reach the
 * program as they are, with no shell; standard output and standard error come back together in
 * output; input is written in full and then closed; a time-out kills the child; and only
 * descriptors 0 to 2 are inherited.
 */
#include "platform/system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "io_test_util.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace {

// "99-99-9999"-style pattern match: '9' is any digit, other characters stand for themselves.
bool Matches(const std::string& text, const std::string& pattern) {
  // Lengths must match first, so "1-1-2024" fails "99-99-9999".
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cast to unsigned char keeps isdigit away from negative char values, which it does not
    // accept.
    if (pattern[i] == '9' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != pattern[i])
      return false;
  }
  return true;
}

TEST(SystemTest, DateAndTimeTexts) {
  platform::SetFixedDateTime(2018, 10, 10, 9, 5, 7);
  EXPECT_STREQ(DateStr(), "10-10-2018");
  // Zero padding is checked: 9:5:7 becomes "09:05:07".
  EXPECT_STREQ(TimeStr(), "09:05:07");
  int m = 0, d = 0, y = 0, h = -1, mi = -1, s = -1;
  GetSystemDate(&m, &d, &y);
  CVI_GetSystemTime(&h, &mi, &s);
  EXPECT_EQ((std::vector<int>{m, d, y, h, mi, s}), (std::vector<int>{10, 10, 2018, 9, 5, 7}));
  platform::SetFixedDateTime(2024, 2, 29, 23, 59, 59);
  // A leap day and the last second of the day pass through unchanged.
  EXPECT_STREQ(DateStr(), "02-29-2024");
  EXPECT_STREQ(TimeStr(), "23:59:59");

  platform::SetFixedDateTime(0, 0, 0, 0, 0, 0);  // the real clock again
  EXPECT_TRUE(Matches(DateStr(), "99-99-9999")) << DateStr();
  EXPECT_TRUE(Matches(TimeStr(), "99:99:99")) << TimeStr();
  GetSystemDate(&m, &d, &y);
  // Builds the expected text from GetSystemDate with zero padding, so DateStr and GetSystemDate
  // must agree.
  EXPECT_EQ(DateStr(), (m < 10 ? "0" : "") + std::to_string(m) + "-" + (d < 10 ? "0" : "") +
                           std::to_string(d) + "-" + std::to_string(y));
  EXPECT_GE(y, 2024);
}

TEST(SystemTest, ProjectDirIsTheFolderOfTheProgram) {
  std::string dir = ProjectDir();
  // canonical resolves the /proc/self/exe link to the real folder of the test program.
  EXPECT_EQ(dir, std::filesystem::canonical("/proc/self/exe").parent_path().string());
  char buf[4096];
  ASSERT_EQ(GetProjectDir(buf, sizeof buf), 0);
  EXPECT_EQ(std::string(buf), dir);
  EXPECT_NE(buf[std::strlen(buf) - 1], '/');
  // Too small a buffer: no cut path (it would name another folder).
  char small[4] = "xyz";
  // A 4-byte buffer cannot hold the path, so the call fails and leaves an empty string, not a
  // shortened path.
  EXPECT_LT(GetProjectDir(small, sizeof small), 0);
  EXPECT_STREQ(small, "");
}

TEST(SystemTest, FilesFoldersAndDisk) {
  testsupport::TempDir dir;
  iotest::WriteFile(dir / "f.txt", "12345");
  long size = 0;
  EXPECT_EQ(FileExists((dir / "f.txt").c_str(), &size), 1);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(FileExists((dir / "none").c_str(), &size), 0);
  // A missing file gives 0 and sets the size to -1.
  EXPECT_EQ(size, -1);
  EXPECT_EQ(FileExists(nullptr, nullptr), 0);

  EXPECT_EQ(MakeDir((dir / "sub").c_str()), 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "sub"));
  // -9 is returned for a folder that already exists. A missing parent fails with some other
  // negative code.
  EXPECT_EQ(MakeDir((dir / "sub").c_str()), -9);
  EXPECT_LT(MakeDir((dir / "missing/sub").c_str()), 0);
  EXPECT_NE(MakeDir((dir / "missing/sub").c_str()), -9);

  unsigned long long total = 0, free = 0;
  ASSERT_EQ(GetDiskSpace(dir.path().c_str(), &total, &free), 0);
  auto space = std::filesystem::space(dir.path());
  // The capacity must match exactly; free space is only bounded, since it can change between the
  // two calls.
  EXPECT_EQ(total, space.capacity);
  EXPECT_LE(free, total);
  EXPECT_LT(GetDiskSpace((dir / "none").c_str(), &total, &free), 0);
  // A failed query sets total to 0.
  EXPECT_EQ(total, 0u);
}

TEST(ProcessTest, ArgumentsTravelVerbatimWithoutAShell) {
  testsupport::TempDir dir;
  platform::ProcessResult r = platform::RunProcess(
      {"printf", "%s|", "a b", "; touch pwned", "$(touch pwned)", "*", "'\"", ""}, dir.path(),
      nullptr);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, "a b|; touch pwned|$(touch pwned)|*|'\"||");
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST(ProcessTest, ExitCodesOutputAndWorkingFolder) {
  testsupport::TempDir dir;
  struct Case {
    std::vector<std::string> argv;
    int exitCode;
    std::string output;  // empty: not checked
  };
  const Case cases[] = {
      {{"true"}, 0, ""},
      {{"false"}, 1, ""},
      {{"pwd"}, 0, std::filesystem::canonical(dir.path()).string() + "\n"},
      {{"ls", "no such file"}, 2, ""},
      {{"/bin/sh", "-c", "echo out; echo err >&2; exit 7"}, 7, "out\nerr\n"},
      {{"no-such-program-vkt"}, -1, ""},
      {{}, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.empty() ? std::string("(empty)") : c.argv[0]);
    platform::ProcessResult r = platform::RunProcess(c.argv, dir.path(), nullptr);
    EXPECT_EQ(r.exitCode, c.exitCode);
    if (!c.output.empty()) {
      EXPECT_EQ(r.output, c.output);
    }
  }
  EXPECT_EQ(platform::RunProcess({"true"}, dir / "missing", nullptr).exitCode, -1);
}

TEST(ProcessTest, StandardInputIsWrittenAndClosed) {
  std::string input;
  // Over 200000 bytes is far more than a pipe usually holds. Writing all of the input before
  // reading any output would therefore block both sides.
  for (int i = 0; i < 200000; ++i) input += static_cast<char>('a' + i % 26);
  input += "\nend\n";
  platform::ProcessResult r = platform::RunProcess({"cat"}, "", &input);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, input);  // both pipes at once: no deadlock on a big input
  // A program that reads none of it neither hangs nor takes SIGPIPE to us.
  r = platform::RunProcess({"true"}, "", &input);
  EXPECT_EQ(r.exitCode, 0);
}

TEST(ProcessTest, TimeOutKillsAndOnlyStandardDescriptorsAreInherited) {
  platform::SetClockScale(0.01);
  double t0 = Timer();
  // The 5-second time-out is 50 ms of real time at this scale, and sleep 30 would run 30 real
  // seconds.
  platform::ProcessResult r = platform::RunProcess({"sleep", "30"}, "", nullptr, 5.0);
  double waited = Timer() - t0;
  EXPECT_EQ(r.exitCode, -1);
  EXPECT_GE(waited, 5.0);
  EXPECT_LT(waited, 500.0);  // far below the 30 s (3000 program s) of the sleep

  // A descriptor the program holds (a port, a socket) does not leak into the child.
  testsupport::TempDir dir;
  iotest::WriteFile(dir / "held", "x");
  // The descriptor stays open across the call. The listing must show only 0, 1, 2 and the one ls
  // opens itself.
  int held = open((dir / "held").c_str(), O_RDONLY);  // without O_CLOEXEC on purpose
  ASSERT_GE(held, 0);
  r = platform::RunProcess({"ls", "/proc/self/fd"}, "", nullptr);
  close(held);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, "0\n1\n2\n3\n");  // 3: the listing's own
}

}  // namespace
