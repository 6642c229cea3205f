#include "support/paths.h"

#include <cstdlib>
#include <filesystem>

namespace testing_paths {

std::string SourceDir() { return HOLLMERE_SOURCE_DIR; }
std::string TestDataDir() { return std::string(HOLLMERE_SOURCE_DIR) + "/tests/data"; }
std::string BinDir() { return HOLLMERE_BIN_DIR; }

std::string RealCorpusDir() {
  const char* env = std::getenv("HOLLMERE_REAL_CORPUS");
  std::string dir = env && *env ? env : HOLLMERE_REAL_CORPUS_DIR;
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return "";
  return dir;
}

}  // namespace testing_paths
