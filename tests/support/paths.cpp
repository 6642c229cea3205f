/*
 * Resolves the folders the tests work in and gives a test its scratch space. Fixed locations come
 * from macros set by the build; only the corpus folder can be changed at run time and may come
 * back empty. A TempFolder creates its folder on construction and deletes it on destruction, so a
 * path from File or Write is good only while that object lives.
 */
#include "support/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace testing_paths {

std::string SourceDir() { return HOLLMERE_SOURCE_DIR; }
std::string TestDataDir() { return std::string(HOLLMERE_SOURCE_DIR) + "/tests/data"; }
std::string BinDir() { return HOLLMERE_BIN_DIR; }

std::string RealCorpusDir() {
  const char* env = std::getenv("HOLLMERE_REAL_CORPUS");
  // A variable that is set but empty counts as unset.
  std::string dir = env && *env ? env : HOLLMERE_REAL_CORPUS_DIR;
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return "";
  return dir;
}

TempFolder::TempFolder(std::string_view tag) {
  std::string name = "hollmere-" + std::string(tag) + "-" + std::to_string(::getpid());
  // Null outside a running test; the name then ends at the process id.
  if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
    name += "-";
    name += info->test_suite_name();
    name += "-";
    name += info->name();
  }
  for (char& c : name) {
    if (c == '/') c = '_';  // parameterised tests name themselves "Suite/Test/0"
  }
  path_ = std::filesystem::temp_directory_path() / name;
  std::error_code ec;
  // Process ids are reused, so an earlier run may have left files here.
  std::filesystem::remove_all(path_, ec);
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  // A test may have taken the rights away to provoke a failure.
  ::chmod(path_.c_str(), 0755);
  // With an error code remove_all does not throw on a file system error, which in a destructor
  // would end the test program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempFolder::Write(std::string_view name, std::string_view bytes) const {
  const std::string path = File(name);
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string TempFolder::Write(std::string_view name, const std::vector<uint8_t>& bytes) const {
  return Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace testing_paths
