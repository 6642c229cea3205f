// The real-workbook corpus as its users see it: every cell that
// `<file>.shown.json` lists (what the saving program shows, formula results
// included) comes out of `xlsdump cells` the same, apart from a short list
// of known differences, each with its reason.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/paths.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string RunDump(const fs::path& file) {
  const std::string command = testing_paths::BinDir() + "/xlsdump cells '" + file.string() + "' 2>/dev/null";
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 65536> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

// A difference that is known and has its reason; 0 for sheet, row or column
// matches any.
struct Known {
  const char* file;
  int sheet, row, col;
  const char* reason;
};

constexpr const char* kCompare = "comparison of a text with a number";
constexpr const char* kVolatile = "volatile function (TODAY)";

const Known kKnown[] = {
    {"xlrd-namesdemo.xls", 3, 22, 5, kCompare},  // ="2">2
    {"xlrd-namesdemo.xls", 3, 24, 5, kCompare},  // ="2"=2
    {"xlrd-namesdemo.xls", 3, 25, 5, kCompare},  // ="1">9
    {"xlrd-namesdemo.xls", 3, 26, 1, kVolatile},
};

const Known* FindKnown(const std::string& file, int sheet, int row, int col) {
  for (const Known& k : kKnown) {
    if (file == k.file && (k.sheet == 0 || k.sheet == sheet) && (k.row == 0 || k.row == row) &&
        (k.col == 0 || k.col == col)) {
      return &k;
    }
  }
  return nullptr;
}

bool CoveredByMerge(const json& merged, int row, int col) {
  for (const json& m : merged) {
    const int r1 = m[0], c1 = m[1], r2 = m[2], c2 = m[3];
    if (row >= r1 && row <= r2 && col >= c1 && col <= c2 && !(row == r1 && col == c1)) return true;
  }
  return false;
}

// The independent reader takes 8-bit BIFF8 texts as ISO 8859-1, so bytes
// 80-9F become control characters there (UTF-8 C2 80 .. C2 9F).
bool HasC1Control(const std::string& s) {
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) == 0xC2 && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
      return true;
    }
  }
  return false;
}

bool SameNumber(const json& got, double want) {
  if (!got.is_number()) return false;
  const double v = got.get<double>();
  return std::fabs(v - want) <= 1e-9 * std::max(1.0, std::fabs(want));
}

bool Matches(const json& have, const json& want) {
  const std::string kind = want[2];
  const json& t = have["t"];
  const json& v = have["v"];
  if (kind == "n") return (t == 2 || t == 3 || t == 5 || t == 7) && SameNumber(v, want[3].get<double>());
  if (kind == "d") return (t == 5 || t == 7) && SameNumber(v, want[3].get<double>());
  if (kind == "s") return (t == 8 || t == 256) && v == want[3];
  if (kind == "b") return t == 11 && v == want[3];
  if (kind == "e") return t == 10 && v == want[3];
  return false;
}

TEST(RealCorpusShown, EveryCellComesOutAsTheSavingProgramShowsIt) {
  const std::string dir = testing_paths::RealCorpusDir();
  if (dir.empty()) GTEST_SKIP() << "the real-workbook corpus is not on this machine";
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    fs::path shown = e.path();
    shown.replace_extension(".shown.json");
    if (e.path().extension() == ".xls" && fs::exists(shown)) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());

  int compared = 0;
  std::map<std::string, int> per_reason;
  std::map<const Known*, int> used;
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    fs::path shown_path = file, values_path = file;
    shown_path.replace_extension(".shown.json");
    values_path.replace_extension(".values.json");
    std::ifstream shown_in(shown_path), values_in(values_path);
    const json shown = json::parse(shown_in);
    const json values = values_in ? json::parse(values_in) : json::object();
    const json got = json::parse(RunDump(file));
    ASSERT_EQ(got["sheets"].size(), shown["sheets"].size()) << name;
    for (size_t i = 0; i < shown["sheets"].size(); ++i) {
      const int sheet = static_cast<int>(i) + 1;
      const json merged =
          values.contains("sheets") ? values["sheets"][i].value("merged", json::array()) : json();
      std::map<std::pair<int, int>, const json*> cells;
      for (const json& c : got["sheets"][i]["cells"]) cells[{c["r"].get<int>(), c["c"].get<int>()}] = &c;
      for (const json& want : shown["sheets"][i]["cells"]) {
        const int row = want[0], col = want[1];
        if (CoveredByMerge(merged, row, col)) continue;
        if (want[2] == "s" && HasC1Control(want[3].get<std::string>())) continue;
        ++compared;
        const auto it = cells.find({row, col});
        if (it != cells.end() && Matches(*it->second, want)) continue;
        const std::string at = name + " sheet " + std::to_string(sheet) + " R" + std::to_string(row) + "C" +
                               std::to_string(col) + ": shown " + want.dump() + ", read " +
                               (it != cells.end() ? it->second->dump() : std::string("nothing"));
        const Known* known = FindKnown(name, sheet, row, col);
        if (known == nullptr) {
          ADD_FAILURE() << at;
          continue;
        }
        ++per_reason[known->reason];
        ++used[known];
      }
    }
  }
  int total = 0;
  for (const auto& [reason, count] : per_reason) {
    std::printf("known difference: %4d  %s\n", count, reason.c_str());
    total += count;
  }
  std::printf("cells compared: %d, known differences: %d\n", compared, total);
  // A listed difference that no longer occurs is fixed: its entry can go.
  for (const Known& k : kKnown) {
    if (used.find(&k) == used.end())
      std::printf("no longer differs: %s sheet %d R%dC%d (%s)\n", k.file, k.sheet, k.row, k.col, k.reason);
  }
  EXPECT_GT(compared, 5000);
}

}  // namespace
