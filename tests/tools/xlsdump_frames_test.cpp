// `xlsdump frames`: the window's poll and the send's frames, printed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "support/biff_builder.h"
#include "support/paths.h"

namespace {

struct ToolRun {
  std::string out;
  int status = -1;
};

ToolRun Xlsdump(const std::string& args) {
  ToolRun run;
  const std::string command = "LC_ALL=C " + testing_paths::BinDir() + "/xlsdump " + args + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) run.out.append(buf.data(), n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Data(const std::string& name) { return testing_paths::TestDataDir() + "/" + name; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(XlsdumpFrames, PrintsEachSheetAndItsFramesThenTheStatus) {
  const ToolRun run = Xlsdump("frames " + Data("snapshot-negative.xls"));
  EXPECT_EQ(run.status, 0);
  // Sheet 1 has D2 = -4: no frames. Sheet 2 has one line, "x" in general
  // alignment: five spaces, then the text.
  EXPECT_EQ(run.out,
            "sheet 1 0 -4 0\n"
            "sheet 2 0 1 1\n"
            "02303120202020207820202020202020202020202020202020202003\n"
            "status Poll Complete.\n");
}

TEST(XlsdumpFrames, BoardPrintsEachSheetAsThePreviewShowsIt) {
  const ToolRun run = Xlsdump("frames --board " + Data("snapshot-negative.xls"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "sheet 1 of 2, 0 seconds left\n"
            "sheet 2 of 2, 1 second left\n"
            "01 |     x|      |      |      |\n"
            "status Poll Complete.\n");
  EXPECT_EQ(Xlsdump("cells --board " + Data("snapshot-negative.xls")).status, 2);  // frames only
}

// The board lines of one sheet of `out`, from its heading up to the next.
std::string BoardOf(const std::string& out, const std::string& heading) {
  const size_t from = out.find(heading + "\n");
  if (from == std::string::npos) return "";
  const size_t start = from + heading.size() + 1;
  size_t end = out.find("sheet ", start);
  if (end == std::string::npos) end = out.find("status ", start);
  return out.substr(start, end - start);
}

TEST(XlsdumpFrames, AsFormattedLinesUpGeneralCellsAsTheSpreadsheetDoes) {
  // Sheet General of the LibreOffice board: texts, truth values and errors
  // of general alignment, and cells aligned left, centred or right.
  const ToolRun plain = Xlsdump("frames --board " + Data("shown-board.xls"));
  const ToolRun formatted = Xlsdump("frames --board --as-formatted " + Data("shown-board.xls"));
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(formatted.status, 0);
  const std::string heading = "sheet 3 of 3, 5 seconds left";
  const std::string p = BoardOf(plain.out, heading), f = BoardOf(formatted.out, heading);
  // Line 5: ABCDEFGH and Text of general alignment, Mid centred, 42 right.
  EXPECT_NE(p.find("05 |ABCDEF|  Text| Mid  |    42|\n"), std::string::npos) << p;
  EXPECT_NE(f.find("05 |ABCDEF|Text  | Mid  |    42|\n"), std::string::npos) << f;
  // Line 7: truth values of general alignment, plain "True" padded before,
  // formatted TRUE centred; "As formatted" leaves the other alignments be.
  EXPECT_NE(p.find("07 |  True| False|  True|"), std::string::npos) << p;
  EXPECT_NE(f.find("07 | TRUE |FALSE | TRUE |"), std::string::npos) << f;
  EXPECT_NE(f.find("06 |7     | 3.5  | TRUE |"), std::string::npos) << f;
  EXPECT_EQ(Xlsdump("cells --as-formatted " + Data("shown-board.xls")).status, 2);  // frames only
}

TEST(XlsdumpFrames, ExitStatusFollowsThePoll) {
  struct Case {
    std::string args;
    int status;
    std::string last_line;
  } cases[] = {
      {"frames " + Data("snapshot-text-d2.xls"), 1,
       "status Error: Could not convert variant of type (String) into type (Integer) - sheet 'Bad', D2\n"},
      {"frames " + testing_paths::SourceDir() + "/README.md", 1,
       "status Error: Could not open file or invalid # of sheets. - '" + testing_paths::SourceDir() +
           "/README.md"
           "': not a workbook (.xls, .xlsx, .xlsm, .ods or .fods)\n"},
      {"frames", 2, ""},
      {"frobnicate " + Data("snapshot-good.xls"), 2, ""},
  };
  for (const Case& c : cases) {
    const ToolRun run = Xlsdump(c.args);
    EXPECT_EQ(run.status, c.status) << c.args;
    const std::string last = c.last_line;
    EXPECT_TRUE(run.out.size() >= last.size() &&
                run.out.compare(run.out.size() - last.size(), last.size(), last) == 0)
        << c.args << "\n"
        << run.out;
  }
}

// The display's code page: the frames carry its bytes, the board reads
// them back. The bytes are Python's: "\u0141\u00F3d\u017A".encode("cp1250").
TEST(XlsdumpFrames, CodePageGivesTheDisplaysBytes) {
  static const testing_paths::TempFolder folder("xlsdump-codepage");
  biff_test::Stream s;
  s.Bof(biff_test::kBiff8, biff_test::kGlobals).RawBytes(biff_test::FormatTables().bytes());
  biff_test::Body sst;
  sst.U32(1).U32(1).Str16(u"\u0141\u00F3d\u017A", /*wide=*/true);
  s.BoundSheet(u"T").Record(0x00FC, sst).Eof();
  s.Bof(biff_test::kBiff8, biff_test::kWorksheet).Number(0, 3, 15, 1).Number(1, 3, 15, 1).Number(2, 3, 15, 1);
  s.LabelSst(3, 0, 15, 0).Eof();
  const std::string book = folder.Write("cp.xls", biff_test::Compound(s.bytes()));
  std::string blank_fields;
  for (int i = 0; i < 18; ++i) blank_fields += "20";
  struct Case {
    std::string args;
    std::string out;
  };
  const Case cases[] = {
      {"frames --code-page 1250 " + book,
       "sheet 1 1 1 1\n023031"
       "2020a3f3649f" +
           blank_fields + "03\nstatus Poll Complete.\n"},
      {"frames " + book,
       "sheet 1 1 1 1\n023031"
       "20203ff3643f" +
           blank_fields + "03\nstatus Poll Complete.\n"},
      {"frames --board --code-page=1250 " + book,
       "sheet 1 of 1, 1 second left\n01 |  \u0141\u00F3d\u017A|      |      |      |\nstatus Poll "
       "Complete.\n"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Xlsdump(c.args);
    EXPECT_EQ(run.status, 0) << c.args;
    EXPECT_EQ(run.out, c.out) << c.args;
  }
  EXPECT_EQ(Xlsdump("frames --code-page 932 " + book).status, 2);
  EXPECT_EQ(Xlsdump("cells --code-page 1250 " + book).status, 2);
}

// A workbook caught while `dd bs=512 conv=notrunc` writes another version
// over it: each state the tool is shown prints one whole version's frames,
// or fails with exit status 1.
TEST(XlsdumpFrames, AFileHalfOverwrittenShowsOneWholeVersionOrFails) {
  const testing_paths::TempFolder folder("xlsdump-torn");
  const std::string old_path = Data("torn-old.xls"), new_path = Data("torn-new.xls");
  const ToolRun whole[] = {Xlsdump("frames " + old_path), Xlsdump("frames " + new_path)};
  ASSERT_EQ(whole[0].status, 0);
  ASSERT_EQ(whole[1].status, 0);
  const std::string books[] = {ReadFile(old_path), ReadFile(new_path)};
  for (int top = 0; top < 2; ++top) {
    const std::string& over = books[top];
    const std::string& under = books[1 - top];
    for (size_t n = 512; n < over.size(); n += 512) {
      const std::string state = over.substr(0, n) + (n < under.size() ? under.substr(n) : "");
      const ToolRun run = Xlsdump("frames " + folder.Write("board.xls", state));
      const std::string at = (top ? "old over new, " : "new over old, ") + std::to_string(n) + " bytes";
      if (run.status == 1) {
        EXPECT_NE(run.out.find("status Error: "), std::string::npos) << at << "\n" << run.out;
      } else {
        EXPECT_EQ(run.status, 0) << at;
        EXPECT_TRUE(run.out == whole[0].out || run.out == whole[1].out) << at << "\n" << run.out;
      }
    }
  }
}

}  // namespace

namespace {

// The output with the file's name taken out of the status line.
std::string WithoutFileName(std::string out, const std::string& path) {
  for (size_t at = out.find(path); at != std::string::npos; at = out.find(path)) out.erase(at, path.size());
  return out;
}

// A fixture saved by LibreOffice as .xlsx sends the same frames, shows the
// same boards (plain and as formatted) and ends with the same status as the
// .xls it was saved from.
TEST(XlsdumpFrames, BothFormsOfAWorkbookSendTheSame) {
  int pairs = 0;
  for (const char* name : {"cells-1904-lo", "cells-boolerr-lo", "engine-rules", "formulas-filled",
                           "reader-lo8", "scoreboard-ranks", "snapshot-big-d2", "snapshot-blank-d2",
                           "snapshot-good", "snapshot-negative", "snapshot-text-d2"}) {
    const std::string xls = Data(std::string(name) + ".xls");
    const std::string xlsx = Data(std::string("xlsx/") + name + ".xlsx");
    for (const char* options : {"", "--board ", "--board --as-formatted "}) {
      const ToolRun a = Xlsdump(std::string("frames ") + options + xls);
      const ToolRun b = Xlsdump(std::string("frames ") + options + xlsx);
      EXPECT_EQ(a.status, b.status) << name << " " << options;
      EXPECT_EQ(WithoutFileName(a.out, xls), WithoutFileName(b.out, xlsx)) << name << " " << options;
    }
    ++pairs;
  }
  EXPECT_EQ(pairs, 11);
}

}  // namespace
