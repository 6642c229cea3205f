// Where tests find their data and the built tools.
#pragma once

#include <string>

namespace testing_paths {

std::string SourceDir();    // the checkout
std::string TestDataDir();  // tests/data in the checkout
std::string BinDir();       // <build>/bin
// The real-workbook corpus, or "" when it is not present on this machine
// (a user's clone has none; HOLLMERE_REAL_CORPUS in the environment wins).
std::string RealCorpusDir();

}  // namespace testing_paths
