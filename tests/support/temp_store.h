// Per-test temporary folders and registry stores.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/registry.h"

namespace testsupport {

// "<suite>_<test>" of the running test with '/' and ' ' made '_', or "" outside a test.
inline std::string TestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!info) return "";
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name) {
    if (c == '/' || c == ' ') c = '_';
  }
  return name;
}

// `prefix`, the running test's name and the process id.
inline std::string UniqueName(const std::string& prefix) {
  const std::string test = TestName();
  return prefix + (test.empty() ? "" : "_" + test) + "_" + std::to_string(::getpid());
}

// A new empty folder in the temporary folder, removed with all it holds.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "vkt") {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / (UniqueName(prefix) + "_XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed for " + tmpl);
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Points the registry store at "registry" in a folder of its own for the object's
// life; then the previous VKT_REGISTRY_FILE is back and the folder is gone.
class TempRegistry {
 public:
  explicit TempRegistry(const std::string& prefix = "vkt")
      : dir_(prefix), file_(dir_ / "registry") {
    if (const char* old = std::getenv(kVariable)) previous_ = old;
    ::setenv(kVariable, file_.c_str(), 1);
    platform::RegistryReload();
  }
  ~TempRegistry() {
    if (previous_) {
      ::setenv(kVariable, previous_->c_str(), 1);
    } else {
      ::unsetenv(kVariable);
    }
    platform::RegistryReload();
  }
  TempRegistry(const TempRegistry&) = delete;
  TempRegistry& operator=(const TempRegistry&) = delete;

  const std::string& file() const { return file_; }
  const TempDir& dir() const { return dir_; }

 private:
  static constexpr const char* kVariable = "VKT_REGISTRY_FILE";
  TempDir dir_;
  std::string file_;
  std::optional<std::string> previous_;
};

}  // namespace testsupport
