// The xlsdump tool as operators use it: its JSON, its exit codes, and every
// reference value of the real-workbook corpus coming out of `xlsdump cells`.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "support/biff_builder.h"
#include "support/paths.h"
#include "support/zip_builder.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Both fields keep their defaults when the pipe can't be opened, so a run that never started
// reports -1, which matches no exit code expected here.
struct DumpRun {
  int exit_code = -1;
  std::string out;
};

// The arguments go into a shell command line as they stand, so a caller must quote a path the
// shell would split, and may add redirections of its own.
DumpRun Dump(const std::string& args) {
  DumpRun run;
  // A test that wants stderr redirects it itself; the later redirection wins.
  const std::string command = testing_paths::BinDir() + "/xlsdump " + args +
                              (args.find(" 2>") == std::string::npos ? " 2>/dev/null" : "");
  FILE* p = popen(command.c_str(), "r");
  if (!p) return run;
  std::array<char, 65536> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) run.out.append(buf.data(), n);
  // Closing comes after the read loop has met end of file, so the tool is never cut off while it
  // still writes. The result is a wait status, not an exit code: a tool ended by a signal gives
  // -1.
  const int status = pclose(p);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Every call writes the same name in one folder shared by the tests, so a second workbook replaces
// the first. Run the tool on a path before asking for the next one.
std::string TempFile(const biff_test::Bytes& bytes) {
  static const testing_paths::TempFolder folder("xlsdump");
  return folder.Write("book.xls", bytes);
}

TEST(XlsDump, UsageErrorsExitWith2) {
  EXPECT_EQ(Dump("").exit_code, 2);
  EXPECT_EQ(Dump("cells").exit_code, 2);
  // An unknown command is a usage error (2) even though its file doesn't exist either, which would
  // give 1.
  EXPECT_EQ(Dump("frobnicate x.xls").exit_code, 2);
}

// A file that cannot be read at all fails the command: the reason on
// stderr, nothing on stdout, exit 1, whatever the command. A file that
// opens but is no workbook is still processed: its JSON says how the open
// went.
TEST(XlsDump, AMissingOrUnreadableFileFailsWithItsReason) {
  static const testing_paths::TempFolder folder("xlsdump-missing");
  const std::string unreadable = folder.Write("locked.xls", biff_test::Bytes{'x'});
  ::chmod(unreadable.c_str(), 0);
  // Permission bits don't stop root from reading, so for root the locked file gets an empty reason
  // below and the loop passes over it.
  const bool root = ::geteuid() == 0;  // reads it all the same
  struct Case {
    std::string file;
    std::string reason;
  };
  const Case cases[] = {{"/nonexistent/book.xls", "no such file"},
                        {folder.Path().string(), "a folder, not a file"},
                        {unreadable, root ? "" : "not readable (permission denied)"}};
  for (const Case& c : cases) {
    if (c.reason.empty()) continue;
    for (const char* command : {"cells", "records", "frames"}) {
      const std::string err = folder.File("stderr");
      // The " 2>" in these arguments keeps Dump from adding its own redirection to /dev/null. The
      // shell empties the file on each run, so it holds one command's message at a time.
      const DumpRun run = Dump(std::string(command) + " " + c.file + " 2>" + err);
      EXPECT_EQ(run.exit_code, 1) << command << " " << c.file;
      EXPECT_EQ(run.out, "") << command << " " << c.file;
      std::ifstream in(err);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // The whole of stderr is compared, so an extra line or a second message fails too.
      EXPECT_EQ(text, "xlsdump: " + c.file + ": " + c.reason + "\n") << command;
    }
  }
  ::chmod(unreadable.c_str(), 0644);

  const DumpRun run = Dump("cells " + TempFile(biff_test::Bytes(600, 'z')));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "{\"open\":-2,\"sheets\":[]}\n");
}

TEST(XlsDump, CellsDocumentInItsFieldOrder) {
  using namespace biff_test;
  Stream cells;
  // Rows and columns are counted from 0 here and from 1 in the JSON. In the RK value 0xFFFFFFFE,
  // bit 1 marks an integer and the upper 30 bits are signed, which gives -1. The blank cell must
  // not appear in the output.
  cells.Number(0, 0, 15, 1.5).Rk(0, 2, 17, 0xFFFFFFFE).Blank(1, 0, 15).Number(1, 2, 16, 39448);
  // A text record: row, column, format index, a length of 2 characters, then 1 for 16-bit
  // characters. It is stored after the cell to its right but must be printed before it.
  cells.Record(0x0204, Body().U16(1).U16(1).U16(15).U16(2).U8(1).Wide(u"\u00E9\""));
  const std::string path = TempFile(Compound(OneSheetBook(cells, u"Q\u00FC")));
  const DumpRun run = Dump("cells " + path);
  fs::remove(path);
  EXPECT_EQ(run.exit_code, 0);
  // The text is compared rather than parsed, because a JSON parser would hide the order of the
  // fields and the difference between -1.0 in "v" and -1 in "x".
  EXPECT_EQ(run.out,
            "{\"open\":1,\"sheets\":[{\"name\":\"Q\xC3\xBC\",\"cells\":["
            "{\"r\":1,\"c\":1,\"t\":5,\"v\":1.5,\"x\":\"1.5\",\"h\":1},"
            "{\"r\":1,\"c\":3,\"t\":5,\"v\":-1.0,\"x\":\"-1\",\"h\":-4152},"
            "{\"r\":2,\"c\":2,\"t\":8,\"v\":\"\xC3\xA9\\\"\",\"x\":\"\xC3\xA9\\\"\",\"h\":1},"
            "{\"r\":2,\"c\":3,\"t\":7,\"v\":39448.0,\"x\":\"1/1/2008\",\"h\":1}]}]}\n");
}

TEST(XlsDump, CellsVisitsWhatTheSheetHoldsInPositionOrder) {
  // A merged area over the whole sheet makes the used range every position
  // of it; only its anchor and the cells after the area's end have values.
  // Cells are stored out of order; texts keep JSON's escapes.
  using namespace biff_test;
  Stream cells;
  // The sheet's last position is stored first and must be printed last.
  cells.Number(65535, 255, 15, 3).Number(0, 0, 15, 1).Number(300, 4, 15, 2);
  // The length 6 counts a, the control character, the tab, the backslash, the quote and U+00FF.
  // The first five test escaping; the last must come out as plain UTF-8.
  cells.Record(0x0204, Body().U16(300).U16(9).U16(15).U16(6).U8(1).Wide(u"a\x01\t\\\"\u00FF"));
  cells.Record(0x00E5, Body().U16(1).U16(0).U16(299).U16(0).U16(255));  // rows 1-300, every column
  const std::string path = TempFile(Compound(OneSheetBook(cells)));
  const DumpRun run = Dump("cells " + path);
  fs::remove(path);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out,
            "{\"open\":1,\"sheets\":[{\"name\":\"Sheet1\",\"cells\":["
            "{\"r\":1,\"c\":1,\"t\":5,\"v\":1.0,\"x\":\"1\",\"h\":1},"
            "{\"r\":301,\"c\":5,\"t\":5,\"v\":2.0,\"x\":\"2\",\"h\":1},"
            "{\"r\":301,\"c\":10,\"t\":8,\"v\":\"a\\u0001\\t\\\\\\\"\xC3\xBF\",\"x\":"
            "\"a\\u0001\\t\\\\\\\"\xC3\xBF\",\"h\":1},"
            "{\"r\":65536,\"c\":256,\"t\":5,\"v\":3.0,\"x\":\"3\",\"h\":1}]}]}\n");
}

TEST(XlsDump, BooleansAndErrorsAsTheirKindsAndTexts) {
  using namespace biff_test;
  Stream cells;
  cells.Record(0x0205, Body().U16(0).U16(0).U16(15).U8(1).U8(0));
  // The last byte tells the two kinds apart: with 0 the byte before it is a truth value, with 1 it
  // is an error code, here 0x07 for #DIV/0!.
  cells.Record(0x0205, Body().U16(0).U16(1).U16(15).U8(0x07).U8(1));
  const std::string path = TempFile(Compound(OneSheetBook(cells)));
  const DumpRun run = Dump("cells " + path);
  fs::remove(path);
  EXPECT_EQ(run.out,
            "{\"open\":1,\"sheets\":[{\"name\":\"Sheet1\",\"cells\":["
            "{\"r\":1,\"c\":1,\"t\":11,\"v\":true,\"x\":\"TRUE\",\"h\":1},"
            "{\"r\":1,\"c\":2,\"t\":10,\"v\":\"#DIV/0!\",\"x\":\"#DIV/0!\",\"h\":1}]}]}\n");
}

// An .xlsx: its parts for records, and the cells it left out for cells.
TEST(XlsDump, OpenXmlWorkbookPartsAndCellsBeyondTheSheet) {
  static const testing_paths::TempFolder folder("xlsdump-xlsx");
  // IW is column 257 (9 * 26 + 23) and row 65537 follows 65536, so each of these cells is one step
  // outside the sheet. They make "beyond" 2, and only A1 is listed.
  const std::string path = folder.Write(
      "book.xls",  // the name says nothing: the content does
      zip_test::BuildXlsx({{"S",
                            "<row r=\"1\"><c r=\"A1\"><v>2</v></c><c r=\"IW1\"><v>3</v></c></row>"
                            "<row r=\"65537\"><c r=\"A65537\"><v>4</v></c></row>"}}));
  const DumpRun cells = Dump("cells " + path);
  EXPECT_EQ(cells.exit_code, 0);
  EXPECT_EQ(cells.out,
            "{\"open\":1,\"beyond\":2,\"sheets\":[{\"name\":\"S\",\"cells\":["
            "{\"r\":1,\"c\":1,\"t\":5,\"v\":2.0,\"x\":\"2\",\"h\":1}]}]}\n");
  const DumpRun records = Dump("records " + path);
  EXPECT_EQ(records.exit_code, 0);
  EXPECT_NE(records.out.find(" [Content_Types].xml\n"), std::string::npos) << records.out;
  EXPECT_NE(records.out.find(" xl/worksheets/sheet1.xml\n"), std::string::npos) << records.out;
  // A flat OpenDocument file is its one part.
  const std::string flat = testing_paths::TestDataDir() + "/ods/reader-lo8.fods";
  const DumpRun flat_records = Dump("records " + flat);
  EXPECT_EQ(flat_records.exit_code, 0);
  const std::string size = std::to_string(std::filesystem::file_size(flat));
  // The size stands in two columns, each padded on the left to 12 characters: a size of 5 digits
  // gets 7 spaces.
  EXPECT_EQ(flat_records.out, std::string(12 - size.size(), ' ') + size + " " +
                                  std::string(12 - size.size(), ' ') + size + " office:document\n");
  // A damaged one says why in its JSON.
  const std::string bad =
      folder.Write("bad.xlsx", zip_test::BuildXlsx({{"S", "<row><c><v>x</v></c></row>"}}));
  const DumpRun damaged = Dump("cells " + bad);
  // Searching backwards from position 0 can only match at the start, so this tests a prefix and
  // leaves the column number and the rest of the message open.
  EXPECT_EQ(damaged.out.rfind("{\"open\":-7,\"error\":\"'xl/worksheets/sheet1.xml', line 2, column ", 0), 0u)
      << damaged.out;
}

// Works on UTF-8 bytes, where every character outside ASCII has bytes of 0x80 and up. They must be
// read as unsigned, since a signed char would be negative and pass.
bool IsAscii(const std::string& s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Each .xls has its reference beside it, a.xls with a.values.json, whose cells are row, column,
// kind and value. The check runs from the reference to the output, so a cell the tool prints
// beyond the reference goes unnoticed.
TEST(XlsDump, RealCorpusValuesComeOutTheSame) {
  const std::string dir = testing_paths::RealCorpusDir();
  if (dir.empty()) GTEST_SKIP() << "the real-workbook corpus is not on this machine";
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() != ".xls") continue;
    fs::path ref = e.path();
    ref.replace_extension(".values.json");
    std::ifstream in(ref);
    const json expected = json::parse(in);
    const DumpRun run = Dump("cells '" + e.path().string() + "'");
    ASSERT_EQ(run.exit_code, 0) << e.path();
    const json got = json::parse(run.out);
    const std::string name = e.path().filename().string();
    EXPECT_EQ(got["open"], 1) << name;
    // This must stop the test, because the loop below indexes both lists by the same i.
    ASSERT_EQ(got["sheets"].size(), expected["sheets"].size()) << name;
    const int code_page = expected.value("codepage", 1252);
    for (size_t i = 0; i < expected["sheets"].size(); ++i) {
      const json& want = expected["sheets"][i];
      const json& have = got["sheets"][i];
      EXPECT_EQ(have["name"], want["name"]) << name;
      std::map<std::pair<int, int>, json> cells;
      for (const json& c : have["cells"]) cells[{c["r"], c["c"]}] = c;
      for (const json& c : want["cells"]) {
        const int r = c[0], col = c[1];
        bool covered = false;
        for (const json& m : want["merged"]) {
          // A merged area is top, left, bottom, right, counted like the cells. With 1,1,2,3 the
          // cell at 2,3 is covered and skipped, while the anchor 1,1 is still compared.
          covered |= r >= m[0] && r <= m[2] && col >= m[1] && col <= m[3] && !(r == m[0] && col == m[1]);
        }
        if (covered) continue;
        if (c[2] == "s" && expected["biff"] == 8 && code_page != 1252 && code_page != 1200 && !IsAscii(c[3]))
          continue;  // BIFF8 8-bit texts stay Windows-1252
        const std::string at =
            name + " sheet " + std::to_string(i + 1) + " R" + std::to_string(r) + "C" + std::to_string(col);
        auto it = cells.find({r, col});
        ASSERT_NE(it, cells.end()) << at;
        if (c[2] == "n") {
          // The reference has one kind for numbers and dates, so either type will do.
          EXPECT_TRUE(it->second["t"] == 5 || it->second["t"] == 7) << at;
          // Stored serials; a date of a 1904-based workbook is the same day
          // counted from 1899.
          const double shift = it->second["t"] == 7 && expected.value("datemode", 0) == 1 ? 1462 : 0;
          // Day 0 of the 1904 system is serial 1462 in the other, so a stored 0 is expected as
          // 1462. Plain numbers aren't shifted, and the match is exact.
          EXPECT_EQ(it->second["v"].get<double>(), c[3].get<double>() + shift) << at;
        } else {
          EXPECT_EQ(it->second["t"], 8) << at;
          EXPECT_EQ(it->second["v"], c[3]) << at;
        }
      }
    }
    ++files;
  }
  // Without a minimum, an empty or partly copied corpus folder would pass with little or nothing
  // compared.
  EXPECT_GE(files, 28);
}

}  // namespace
