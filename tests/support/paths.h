// Where tests find their data and the built tools.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testing_paths {

std::string SourceDir();    // the checkout
std::string TestDataDir();  // tests/data in the checkout
std::string BinDir();       // <build>/bin
// The real-workbook corpus, or "" when it is not present on this machine
// (a user's clone has none; HOLLMERE_REAL_CORPUS in the environment wins).
std::string RealCorpusDir();

// A fresh, empty folder for the running test, removed with everything in it
// when the object goes: <tmp>/hollmere-<tag>-<pid>-<test name>, so tests
// run in parallel (ctest -j, several builds) never share one.
class TempFolder {
 public:
  explicit TempFolder(std::string_view tag);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // A path inside the folder; nothing is created.
  std::string File(std::string_view name) const { return (path_ / name).string(); }
  // Writes `bytes` as the file `name` inside the folder; its path.
  std::string Write(std::string_view name, const std::vector<uint8_t>& bytes) const;
  std::string Write(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

}  // namespace testing_paths
