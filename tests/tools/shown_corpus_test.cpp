// The real-workbook corpus as its users see it: every cell that
// `<file>.shown.json` lists (what the saving program shows, formula results
// included) comes out of `xlsdump cells` the same, apart from a short list
// of known differences, each with its reason; and every number and date
// cell's shown text ("x") is the text LibreOffice shows for it
// (tests/data/corpus-shown-lo.json, made by
// tests/data/shown-src/make_corpus_shown.sh), apart from the cases where
// Excel's documentation says otherwise.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/paths.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Returns the dump's JSON as text. The tool's exit status is not looked at: if it cannot start or
// prints nothing, the text is empty and json::parse in the caller throws, which fails the test.
std::string RunDump(const fs::path& file) {
  // The quotes keep a file name with spaces in one piece for the shell.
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

// The test below remembers the address of each entry it uses, to list the ones that no longer
// apply.
const Known kKnown[] = {
    {"xlrd-namesdemo.xls", 3, 22, 5, kCompare},  // ="2">2
    {"xlrd-namesdemo.xls", 3, 24, 5, kCompare},  // ="2"=2
    {"xlrd-namesdemo.xls", 3, 25, 5, kCompare},  // ="1">9
    {"xlrd-namesdemo.xls", 3, 26, 1, kVolatile},
};

// The first entry that fits wins, so a specific entry has to stand before a wider one for its
// reason to be the one counted.
const Known* FindKnown(const std::string& file, int sheet, int row, int col) {
  for (const Known& k : kKnown) {
    if (file == k.file && (k.sheet == 0 || k.sheet == sheet) && (k.row == 0 || k.row == row) &&
        (k.col == 0 || k.col == col)) {
      return &k;
    }
  }
  return nullptr;
}

// A merge is [first row, first column, last row, last column], ends included. For [2,1,3,4] the
// cell (2,1) is not covered, since it carries the merged area's content, while (2,2) and (3,1)
// are. An empty or null list covers nothing.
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
  // Writing i + 1 < size instead of i < size - 1 matters for an empty text, where the subtraction
  // would wrap around.
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    // The casts are needed where char is signed: byte C2 would be -62 there and never equal 0xC2.
    if (static_cast<unsigned char>(s[i]) == 0xC2 && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
      return true;
    }
  }
  return false;
}

// Tests the type first, because get would throw on a text.
bool SameNumber(const json& got, double want) {
  if (!got.is_number()) return false;
  const double v = got.get<double>();
  // The tolerance is relative for large values and absolute below 1: a wanted 2000000 may be off
  // by 0.002, a wanted 0.5 by 0.000000001.
  return std::fabs(v - want) <= 1e-9 * std::max(1.0, std::fabs(want));
}

// `want` is [row, column, kind, value] and `have` a cell of the dump with its type code "t" and
// value "v". The kind decides which codes are accepted. Numbers and dates are compared with a
// tolerance, everything else exactly, and an unknown kind matches nothing, so it shows up as a
// difference.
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

// Goes from the expected cells to the dumped ones: a cell missing from the dump is a difference,
// but one that only the dump has is not noticed.
TEST(RealCorpusShown, EveryCellComesOutAsTheSavingProgramShowsIt) {
  const std::string dir = testing_paths::RealCorpusDir();
  if (dir.empty()) GTEST_SKIP() << "the real-workbook corpus is not on this machine";
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    // Turns book.xls into book.shown.json; a workbook without that companion file is left out.
    fs::path shown = e.path();
    shown.replace_extension(".shown.json");
    if (e.path().extension() == ".xls" && fs::exists(shown)) files.push_back(e.path());
  }
  // The directory gives its entries in no fixed order; sorting keeps the output the same from run
  // to run.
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
    // The values file is optional and serves only for its merged areas; without it no cell is
    // skipped as covered.
    const json values = values_in ? json::parse(values_in) : json::object();
    const json got = json::parse(RunDump(file));
    // An assertion, not an expectation, because the loop below uses one index for both lists.
    ASSERT_EQ(got["sheets"].size(), shown["sheets"].size()) << name;
    for (size_t i = 0; i < shown["sheets"].size(); ++i) {
      const int sheet = static_cast<int>(i) + 1;
      const json merged =
          values.contains("sheets") ? values["sheets"][i].value("merged", json::array()) : json();
      // Holds pointers into `got`, which therefore must not change while this map is in use.
      std::map<std::pair<int, int>, const json*> cells;
      for (const json& c : got["sheets"][i]["cells"]) cells[{c["r"].get<int>(), c["c"].get<int>()}] = &c;
      for (const json& want : shown["sheets"][i]["cells"]) {
        const int row = want[0], col = want[1];
        // Both skips come before the count, so `compared` holds only cells that were really
        // checked.
        if (CoveredByMerge(merged, row, col)) continue;
        if (want[2] == "s" && HasC1Control(want[3].get<std::string>())) continue;
        ++compared;
        const auto it = cells.find({row, col});
        if (it != cells.end() && Matches(*it->second, want)) continue;
        const std::string at = name + " sheet " + std::to_string(sheet) + " R" + std::to_string(row) + "C" +
                               std::to_string(col) + ": shown " + want.dump() + ", read " +
                               (it != cells.end() ? it->second->dump() : std::string("nothing"));
        // The list is consulted only after a mismatch. An entry whose cell matches again is thus
        // never marked as used, and the loop at the end can name it.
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
    // Printed only: an outdated entry does not fail the test.
    if (used.find(&k) == used.end())
      std::printf("no longer differs: %s sheet %d R%dC%d (%s)\n", k.file, k.sheet, k.row, k.col, k.reason);
  }
  // A lower bound, so that the test cannot pass by skipping nearly everything or by running over a
  // corpus with few files.
  EXPECT_GT(compared, 5000);
}

// A number or date cell whose shown text is known to differ from
// LibreOffice's, and why; 0 for sheet, row or column matches any.
struct KnownText {
  const char* file;
  int sheet, row, col;
  const char* reason;
};

// Where LibreOffice and Excel's documentation part ways, Excel decides.
constexpr const char* kNegativeDate =
    "a negative date or time: Excel shows it as #### (LibreOffice counts back before 1900)";
// Serial 1 is thus 1 January 1900 in one program and 31 December 1899 in the other.
constexpr const char* kSerial1900 =
    "Excel's 1900 system counts serial 1 as 1 January 1900 and has a 29 February 1900; LibreOffice "
    "counts from 30 December 1899";
// With 4:17:36.9 PM shown to the second, rounding gives 4:17:37 and truncation 4:17:36.
constexpr const char* kClockRounding =
    "Excel rounds a time to the second (or the tenth) it shows; LibreOffice truncates the clock seconds";
constexpr const char* kFractionSpaces =
    "a whole number under a fraction format keeps a space for every character of the fraction (as "
    "ssf too); LibreOffice keeps one fewer";
constexpr const char* kStandardColumn =
    "General in the standard column shows 11 characters; LibreOffice's CSV gives all 15 digits";
constexpr const char* kRecalculated =
    "LibreOffice computes the formula again and gets another result than the one the saving program "
    "stored, which is what shows";
constexpr const char* kStyleFormat =
    "the cell formats' used-attribute flags give the number format to the parent style (General), "
    "while their own field names General_); the model follows the flags, LibreOffice the field";

// The zeros make most entries cover more than one cell: 1, 17, 0 is all of row 17 on sheet 1, 2,
// 0, 2 is all of column 2 on sheet 2, and 0, 0, 0 is the whole file. A new difference inside such
// a range is counted as known, so keep ranges narrow.
const KnownText kKnownTexts[] = {
    {"sheetjs-biff5-number_format.xls", 1, 17, 0, kClockRounding},  // 4:17:36.9 PM
    {"sheetjs-biff5-number_format.xls", 1, 19, 0, kClockRounding},
    {"sheetjs-biff5-number_format.xls", 1, 25, 0, kClockRounding},
    {"sheetjs-biff5-number_format.xls", 1, 27, 0, kClockRounding},
    {"sheetjs-biff5-number_format.xls", 2, 0, 2, kNegativeDate},  // -12345.678 in every format
    // Sheet 3: serials 1 and 12 in columns B and D, negative ones in C, E,
    // G, I and K, each row one date or time format.
    {"sheetjs-biff5-number_format.xls", 3, 0, 2, kSerial1900},
    {"sheetjs-biff5-number_format.xls", 3, 0, 4, kSerial1900},
    {"sheetjs-biff5-number_format.xls", 3, 0, 3, kNegativeDate},
    {"sheetjs-biff5-number_format.xls", 3, 0, 5, kNegativeDate},
    {"sheetjs-biff5-number_format.xls", 3, 0, 7, kNegativeDate},
    {"sheetjs-biff5-number_format.xls", 3, 0, 9, kNegativeDate},
    {"sheetjs-biff5-number_format.xls", 3, 0, 11, kNegativeDate},
    {"sheetjs-biff5-number_format.xls", 3, 48, 8, kClockRounding},
    {"sheetjs-biff5-number_format.xls", 3, 48, 10, kClockRounding},
    {"sheetjs-biff5-number_format.xls", 3, 50, 10, kClockRounding},
    {"sheetjs-biff5-number_format.xls", 3, 60, 0, kFractionSpaces},  // # ?/2 and the like
    {"sheetjs-biff5-number_format.xls", 3, 61, 0, kFractionSpaces},
    {"sheetjs-biff5-number_format.xls", 3, 62, 0, kFractionSpaces},
    {"sheetjs-biff5-number_format.xls", 3, 63, 0, kFractionSpaces},
    {"sheetjs-biff5-number_format.xls", 3, 64, 0, kFractionSpaces},
    {"sheetjs-biff5-number_format.xls", 3, 65, 0, kFractionSpaces},
    {"xlrd-formula_test_sjmachin.xls", 1, 3, 2, kStandardColumn},  // 1/7
    {"sheetjs-biff5-ErrorTypes.xls", 1, 2, 6, kRecalculated},
    {"sheetjs-biff5-ErrorTypes.xls", 1, 13, 7, kRecalculated},
    {"xlrd-namesdemo.xls", 3, 7, 1, kRecalculated},  // Err:508 in LibreOffice
    {"calamine-optional_records.xls", 0, 0, 0, kStyleFormat},
};

// Same matching as FindKnown, over the list for shown texts.
const KnownText* FindKnownText(const std::string& file, int sheet, int row, int col) {
  for (const KnownText& k : kKnownTexts) {
    if (file == k.file && (k.sheet == 0 || k.sheet == sheet) && (k.row == 0 || k.row == row) &&
        (k.col == 0 || k.col == col)) {
      return &k;
    }
  }
  return nullptr;
}

// Here the truth is one file for the whole corpus: an object from workbook name to a flat list of
// [sheet, row, column, text], with sheets counted from 1.
TEST(RealCorpusShown, NumberAndDateCellsShowTheirTextAsLibreOfficeShowsIt) {
  const std::string dir = testing_paths::RealCorpusDir();
  if (dir.empty()) GTEST_SKIP() << "the real-workbook corpus is not on this machine";
  std::ifstream truth_in(testing_paths::TestDataDir() + "/corpus-shown-lo.json");
  const json truth = json::parse(truth_in);
  int compared = 0, same = 0;
  std::map<std::string, int> per_reason;
  for (const auto& [name, cells] : truth.items()) {
    const fs::path file = fs::path(dir) / name;
    // A workbook missing from this machine's corpus is passed over; the lower bound at the end
    // notices when too many are.
    if (!fs::exists(file)) continue;
    fs::path values_path = file;
    values_path.replace_extension(".values.json");
    std::ifstream values_in(values_path);
    const json values = values_in ? json::parse(values_in) : json::object();
    const json got = json::parse(RunDump(file));
    // The sheet is part of the key because the truth does not group its cells by sheet. The
    // pointers lead into `got`, which lives as long as the map.
    std::map<std::tuple<int, int, int>, const json*> shown;
    for (size_t i = 0; i < got["sheets"].size(); ++i)
      for (const json& c : got["sheets"][i]["cells"])
        shown[{static_cast<int>(i) + 1, c["r"].get<int>(), c["c"].get<int>()}] = &c;
    for (const json& want : cells) {
      const int sheet = want[0], row = want[1], col = want[2];
      const std::string text = want[3];
      // The values file may be absent or list fewer sheets than the truth names, so the size is
      // tested before indexing with sheet - 1.
      const json merged = values.contains("sheets") && static_cast<size_t>(sheet) <= values["sheets"].size()
                              ? values["sheets"][sheet - 1].value("merged", json::array())
                              : json::array();
      if (CoveredByMerge(merged, row, col)) continue;
      ++compared;
      const auto it = shown.find({sheet, row, col});
      // A cell that is missing or has no "x" gets a placeholder, so it is reported as a difference
      // instead of throwing.
      const std::string have = it != shown.end() && it->second->contains("x")
                                   ? (*it->second)["x"].get<std::string>()
                                   : std::string("<none>");
      // Texts must agree exactly, spaces included; that is why fraction formats need entries in
      // the list above.
      if (have == text) {
        ++same;
        continue;
      }
      const KnownText* known = FindKnownText(name, sheet, row, col);
      if (known == nullptr) {
        ADD_FAILURE() << name << " sheet " << sheet << " R" << row << "C" << col << ": LibreOffice shows '"
                      << text << "', x is '" << have << "'";
        continue;
      }
      ++per_reason[known->reason];
    }
  }
  for (const auto& [reason, count] : per_reason)
    std::printf("known difference: %4d  %s\n", count, reason.c_str());
  // What lies between the two numbers is the known differences plus the failures reported above.
  std::printf("number and date cells compared: %d, the same text: %d\n", compared, same);
  // Guards against a pass in which hardly any cell was compared.
  EXPECT_GT(compared, 3000);
}

}  // namespace
