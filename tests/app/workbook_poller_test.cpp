// The poll end to end over workbooks saved by LibreOffice (BIFF8) and
// Gnumeric (BIFF5): what lands in the snapshot and in the status bar.
#include "app/workbook_poller.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/scheduler.h"
#include "app/send.h"
#include "support/biff_builder.h"
#include "support/cfb_builder.h"
#include "support/fake_window.h"
#include "support/paths.h"
#include "support/poll_rig.h"
#include "support/zip_builder.h"
#include "xls/base/text.h"

namespace hollmere {
namespace {

using Poll = hollmere_test::PollRig;

std::string Data(const std::string& name) { return testing_paths::TestDataDir() + "/" + name; }

struct Cell {
  int line, column;
  const char* text;
  int32_t alignment;
};

class WorkbookPoll : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { xls::SetLocale(xls::LocaleSettings{}); }
};

TEST_P(WorkbookPoll, FillsEverySheetOfTheGoodBook) {
  Poll p;
  p.scheduler.MutableState() = {2, 5, 7};
  ASSERT_EQ(p.Run(Data(GetParam())), "Poll Complete.");
  EXPECT_EQ(p.window.status_at_pass.front(), "Polling workbook...");
  EXPECT_EQ(p.scheduler.State().CurrentSheet, 0);
  EXPECT_EQ(p.scheduler.State().SecondsLeft, 0);
  ASSERT_EQ(p.snapshot.SheetCount, 3);

  EXPECT_EQ(p.snapshot.D1Value(1), 1);
  EXPECT_EQ(p.snapshot.LineCount(1), 3);
  EXPECT_EQ(p.snapshot.DisplaySeconds(1), 2);  // 2.5 rounds to even
  const Cell cells[] = {
      {1, 1, "Title", kAlignCenter},
      {1, 2, "3.5", kAlignRight},
      {1, 3, "0.3333", kAlignGeneral},  // =1/3, rounded to fit its field: never 0.3333333 cut
      {1, 4, "12", kAlignRight},
      {2, 1, "Merged", kAlignCenter},
      {2, 2, "", kAlignRight},  // covered by the merged area
      {2, 3, "01/01/08", kAlignGeneral},
      {2, 4, "2", kAlignGeneral},  // =ROUND(1.5;0): the engine lacks it, the stored result
      {3, 1, "General", kAlignGeneral},
      {3, 2, "Left", kAlignLeft},
      {3, 3, "01/01/08 12:30:00", kAlignGeneral},
      {3, 4, "7", kAlignGeneral},  // =B4*2
  };
  for (const Cell& c : cells) {
    EXPECT_EQ(p.snapshot.CellText(1, c.line, c.column), c.text) << c.line << "," << c.column;
    EXPECT_EQ(p.snapshot.CellAlignment(1, c.line, c.column), c.alignment) << c.line << "," << c.column;
  }

  EXPECT_EQ(p.snapshot.LineCount(2), 0);
  EXPECT_EQ(p.snapshot.DisplaySeconds(2), 4);  // 3.5 rounds to even

  EXPECT_EQ(p.snapshot.LineCount(3), 12);  // the text "12"
  EXPECT_EQ(p.snapshot.DisplaySeconds(3), -1);
  EXPECT_EQ(p.snapshot.CellText(3, 1, 1), "one");
  EXPECT_EQ(p.snapshot.CellText(3, 2, 1), "");
  EXPECT_EQ(p.snapshot.CellAlignment(3, 2, 1), kAlignRight);  // blank
  EXPECT_EQ(p.snapshot.CellText(3, 12, 1), "twelve");
}

INSTANTIATE_TEST_SUITE_P(Writers, WorkbookPoll,
                         ::testing::Values("snapshot-good.xls", "snapshot-good-biff5.xls"));

// Each error keeps the words operators know and says after them where and
// why: the sheet and cell of a control value, or what is wrong with the file.
TEST(WorkbookPollFailures, StatusSaysWhereAndWhy) {
  const std::string kConvert = "Error: Could not convert variant of type (";
  const std::string kNoSheets = "Error: Could not open file or invalid # of sheets.";
  testing_paths::TempFolder folder("poll-why");
  const std::string good = Data("snapshot-good.xls");
  std::ifstream in(good, std::ios::binary);
  const std::string good_bytes(std::istreambuf_iterator<char>(in), {});
  biff_test::Stream globals_only;
  globals_only.Bof(biff_test::kBiff8, biff_test::kGlobals).RawBytes(biff_test::FormatTables().bytes()).Eof();
  const biff_test::Bytes sheet = biff_test::OneSheetBook(biff_test::Stream().Number(0, 3, 15, 1));

  const std::string text = folder.Write("notes.xls", "Name;Value\nA;1\n");
  const std::string empty = folder.Write("empty.xls", "");
  const std::string cut = folder.Write("cut.xls", good_bytes.substr(0, 1000));
  const std::string other = folder.Write("letter.doc", biff_test::Compound(sheet, u"WordDocument"));
  const std::string no_sheets = folder.Write("charts.xls", biff_test::Compound(globals_only.bytes()));
  const std::string junk = folder.Write("junk.xls", biff_test::Compound({1, 2, 3, 4, 5, 6, 7, 8}));
  const std::string missing = folder.File("missing.xls");
  const std::string dir = folder.Path().string();
  // The kinds of file that are workbooks of no kind read, and an .xlsx with
  // a damaged sheet: each named for what it is.
  cfb_test::CfbBuilder encrypted_book;
  encrypted_book.AddStream(cfb_test::CfbBuilder::kRoot, u"EncryptedPackage", cfb_test::PatternBytes(3000));
  const std::string encrypted = folder.Write("locked.xlsx", encrypted_book.Build().bytes);
  const std::string zip = folder.Write("photos.xls", zip_test::BuildZip({{"a.jpg", "JFIF"}}));
  const std::string bad_xlsx =
      folder.Write("board.xlsx", zip_test::BuildXlsx({{"S", "<row r=\"1\"><c r=\"A1\"><v>1</v></c>"}}));
  struct Case {
    std::string file;
    std::string status;
  } cases[] = {
      {Data("snapshot-blank-d2.xls"), kConvert + "Null) into type (Integer) - sheet 'Blank', D2"},
      {Data("snapshot-text-d2.xls"), kConvert + "String) into type (Integer) - sheet 'Bad', D2"},
      {missing, kNoSheets + " - '" + missing + "': no such file"},
      {missing + "/board.xls", kNoSheets + " - '" + missing + "/board.xls': no such file"},
      {text + "/board.xls", kNoSheets + " - '" + text + "/board.xls': no such file"},
      {dir, kNoSheets + " - '" + dir + "': a folder"},
      {"/dev/null", kNoSheets + " - '/dev/null': not a regular file"},
      {empty, kNoSheets + " - '" + empty + "': an empty file"},
      {text, kNoSheets + " - '" + text + "': not a workbook (.xls, .xlsx, .xlsm, .ods or .fods)"},
      {other, kNoSheets + " - '" + other + "': not a workbook (.xls, .xlsx, .xlsm, .ods or .fods)"},
      {cut, kNoSheets + " - '" + cut + "': damaged"},
      {junk, kNoSheets + " - '" + junk + "': damaged"},
      {no_sheets, kNoSheets + " - '" + no_sheets + "': no worksheets"},
      {encrypted, kNoSheets + " - '" + encrypted + "': an encrypted workbook"},
      {zip, kNoSheets + " - '" + zip + "': a ZIP file without a workbook"},
      {bad_xlsx, kNoSheets + " - '" + bad_xlsx +
                     "': damaged: 'xl/worksheets/sheet1.xml', line 2, column 202: mismatched tag"},
      {"", kNoSheets + " - no file name given"},
  };
  // No poll has succeeded yet, so a failed one leaves nothing to send.
  for (const Case& c : cases) {
    Poll p;
    p.scheduler.MutableState() = {1, 3, 9};
    EXPECT_EQ(p.Run(c.file), c.status) << c.file;
    EXPECT_EQ(p.snapshot.SheetCount, 0) << c.file;
    EXPECT_EQ(p.scheduler.State().CurrentSheet, 0);
    EXPECT_EQ(p.scheduler.State().SecondsLeft, 0);
  }
}

// A two-sheet book in the display layout; sheet 1 has `lines` lines.
biff_test::Stream TwoSheetBook(int lines, bool last_eof = true) {
  biff_test::Stream s;
  s.Bof(biff_test::kBiff8, biff_test::kGlobals).RawBytes(biff_test::FormatTables().bytes());
  s.BoundSheet(u"One").BoundSheet(u"Two").Eof();
  s.Bof(biff_test::kBiff8, biff_test::kWorksheet)
      .Number(0, 3, 15, 1)
      .Number(1, 3, 15, lines)
      .Number(2, 3, 15, 1);
  for (int n = 1; n <= lines; ++n) s.Number(static_cast<uint16_t>(n + 2), 0, 15, n);
  s.Eof();
  s.Bof(biff_test::kBiff8, biff_test::kWorksheet).Number(0, 3, 15, 2).Number(1, 3, 15, 0).Number(2, 3, 15, 1);
  if (last_eof) s.Eof();
  return s;
}

// Where the BOUNDSHEET of the n-th sheet (0-based) places it.
uint32_t ListedOffset(const biff_test::Bytes& s, int n) {
  for (size_t at = 0; at + 4 <= s.size(); at += 4 + (s[at + 2] | s[at + 3] << 8)) {
    if ((s[at] | s[at + 1] << 8) == 0x0085 && n-- == 0)
      return s[at + 4] | s[at + 5] << 8 | s[at + 6] << 16 | uint32_t{s[at + 7]} << 24;
  }
  return 0;
}

// A read that stops part-way fails the poll, although it gave sheets: they
// may be a file half saved, or one save's sheets behind another's list. The
// display keeps the last workbook read whole.
TEST(WorkbookPollFailures, ABookDamagedPartWayFailsAndSaysWhere) {
  testing_paths::TempFolder folder("poll-damaged");
  // The list of the save where sheet 1 had one line, the sheets of the one
  // where it has two.
  const biff_test::Bytes before = biff_test::ListSheetOffsets(TwoSheetBook(1).bytes());
  const biff_test::Bytes after = biff_test::ListSheetOffsets(TwoSheetBook(2).bytes());
  const size_t globals = static_cast<size_t>(ListedOffset(before, 0));
  biff_test::Bytes mixed(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(globals));
  mixed.insert(mixed.end(), after.begin() + static_cast<std::ptrdiff_t>(globals), after.end());
  biff_test::Bytes cut = before;
  cut.resize(cut.size() - 10);  // inside sheet 2's last record
  struct Case {
    const char* name;
    biff_test::Bytes stream;
    std::string why;
  } cases[] = {
      {"one save's list, another's sheets", mixed,
       "damaged: sheet 2 begins at offset " + std::to_string(ListedOffset(after, 1)) +
           " of the workbook stream, not at " + std::to_string(ListedOffset(before, 1)) +
           " where the sheet list places it"},
      {"the last sheet without its end", biff_test::ListSheetOffsets(TwoSheetBook(1, false).bytes()),
       "damaged: it ends before its last sheet does"},
      {"a record cut short", cut, "damaged"},
  };
  for (const Case& c : cases) {
    Poll p;
    ASSERT_EQ(p.Run(Data("snapshot-good.xls")), "Poll Complete.");
    const std::string path = folder.Write("board.xls", biff_test::Compound(c.stream));
    EXPECT_EQ(p.Run(path), "Error: Could not open file or invalid # of sheets. - '" + path + "': " + c.why)
        << c.name;
    EXPECT_EQ(p.snapshot.SheetCount, 3) << c.name;  // the last good workbook
    EXPECT_EQ(p.Line(1, 1), "Title|3.5|0.3333|12") << c.name;
  }
}

TEST(WorkbookPollFailures, AnUnreadableFileSaysSo) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores read permission";
  testing_paths::TempFolder folder("poll-unreadable");
  const std::string locked = folder.Write("locked.xls", "x");
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  const std::string closed = (folder.Path() / "closed").string();
  std::filesystem::create_directory(closed);
  const std::string inside = folder.Write("closed/board.xls", "x");
  ASSERT_EQ(::chmod(closed.c_str(), 0), 0);
  Poll p;
  EXPECT_EQ(p.Run(locked),
            "Error: Could not open file or invalid # of sheets. - '" + locked + "': not readable");
  EXPECT_EQ(p.Run(inside),
            "Error: Could not open file or invalid # of sheets. - '" + inside + "': not readable");
  ::chmod(closed.c_str(), 0755);
}

// A workbook of `sheets` worksheets in the display layout, each with one
// line, built record by record.
std::string ManySheetBook(int sheets) {
  biff_test::Stream s;
  s.Bof(biff_test::kBiff8, biff_test::kGlobals).RawBytes(biff_test::FormatTables().bytes());
  for (int i = 1; i <= sheets; ++i) s.BoundSheet(u"S" + xls::IntToWide(i));
  s.Eof();
  for (int i = 1; i <= sheets; ++i) {
    s.Bof(biff_test::kBiff8, biff_test::kWorksheet)
        .Number(0, 3, 15, i)
        .Number(1, 3, 15, 1)
        .Number(2, 3, 15, 0)
        .Number(3, 0, 15, i * 10)
        .Eof();
  }
  const biff_test::Bytes file = biff_test::Compound(s.bytes());
  const std::string path = ::testing::TempDir() + "/sheets-" + std::to_string(sheets) + ".xls";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return path;
}

// A workbook in the display layout, built record by record: sheet i has
// D1 = i, D2 = 2 (blank where `blank_d2` names it), D3 = 3 + i, and two
// lines: "<tag> i" right-aligned and a number, then a number.
std::string BoardBook(const testing_paths::TempFolder& folder, const std::string& tag,
                      const std::vector<std::u16string>& sheets, int blank_d2 = 0) {
  biff_test::Stream s;
  s.Bof(biff_test::kBiff8, biff_test::kGlobals).RawBytes(biff_test::FormatTables().bytes());
  std::vector<std::u16string> texts;
  for (size_t i = 1; i <= sheets.size(); ++i) {
    s.BoundSheet(sheets[i - 1]);
    texts.push_back(xls::Utf8ToWide(tag + " " + std::to_string(i)));
  }
  s.Sst(texts).Eof();
  for (int i = 1; i <= static_cast<int>(sheets.size()); ++i) {
    s.Bof(biff_test::kBiff8, biff_test::kWorksheet).Number(0, 3, 15, i);
    if (i == blank_d2) {
      s.Blank(1, 3, 15);
    } else {
      s.Number(1, 3, 15, 2);
    }
    s.Number(2, 3, 15, 3 + i)
        .LabelSst(3, 0, 17, static_cast<uint32_t>(i - 1))
        .Number(3, 1, 15, i * 100 + tag.size())
        .Number(4, 2, 15, i * 1000 + tag.size())
        .Eof();
  }
  return folder.Write(tag + ".xls", biff_test::Compound(s.bytes()));
}

// Every value of the snapshot that the scheduler or the send may read.
void ExpectSameSnapshot(const DisplaySnapshot& a, const DisplaySnapshot& b) {
  ASSERT_EQ(a.SheetCount, b.SheetCount);
  for (int s = 1; s <= a.SheetCount; ++s) {
    EXPECT_EQ(a.SheetName(s), b.SheetName(s)) << s;
    EXPECT_EQ(a.D1Value(s), b.D1Value(s)) << s;
    EXPECT_EQ(a.DisplaySeconds(s), b.DisplaySeconds(s)) << s;
    ASSERT_EQ(a.LineCount(s), b.LineCount(s)) << s;
    for (int n = 1; n <= a.LineCount(s); ++n) {
      for (int c = 1; c <= kColumns; ++c) {
        EXPECT_EQ(a.CellText(s, n, c), b.CellText(s, n, c)) << s << " " << n << " " << c;
        EXPECT_EQ(a.CellAlignment(s, n, c), b.CellAlignment(s, n, c)) << s << " " << n << " " << c;
      }
    }
  }
}

class FramesSender : public SheetSender {
 public:
  explicit FramesSender(const DisplaySnapshot& snapshot) : snapshot_(snapshot) {}
  std::vector<std::vector<std::string>> sent;
  void SendSheet(int sheet) override { sent.push_back(BuildSheetFrames(snapshot_, sheet, 6)); }

 private:
  const DisplaySnapshot& snapshot_;
};

// A poll that fails on the second sheet, after it has read the first, and
// one that fails on too many sheets: neither changes a thing the display
// is sent, and the cycle goes on over the last good workbook.
TEST(WorkbookPollFailures, AFailedPollLeavesTheLastGoodSnapshotWhole) {
  xls::SetLocale(xls::LocaleSettings{});
  testing_paths::TempFolder folder("poll-whole");
  const std::string good = BoardBook(folder, "good", {u"Scores", u"Times"});
  const std::string second_fails = BoardBook(folder, "mixed", {u"One", u"Two", u"Three"}, 2);

  hollmere_test::FakeWindow window;
  DisplaySnapshot snapshot;
  std::unique_ptr<Poller> poller = MakeXlsPoller();
  FramesSender sender(snapshot);
  PollScheduler scheduler(window, snapshot, *poller, sender);

  window.file_name = good;
  scheduler.Button1Click();
  ASSERT_EQ(window.panels[kPanelStatus], "Poll Complete.");
  ASSERT_EQ(snapshot.SheetCount, 2);
  EXPECT_EQ(snapshot.SheetName(2), "Times");
  EXPECT_EQ(snapshot.CellText(1, 1, 1), "good 1");
  EXPECT_EQ(snapshot.CellAlignment(1, 1, 1), kAlignRight);
  const DisplaySnapshot last_good = snapshot;
  const std::vector<std::string> frames[2] = {BuildSheetFrames(snapshot, 1, 6),
                                              BuildSheetFrames(snapshot, 2, 6)};

  for (const std::string& failing : {second_fails, ManySheetBook(256), folder.File("missing.xls")}) {
    window.file_name = failing;
    scheduler.Button1Click();
    EXPECT_EQ(window.panels[kPanelStatus].rfind("Error: ", 0), 0u) << failing;
    ExpectSameSnapshot(snapshot, last_good);
    sender.sent.clear();
    for (int tick = 0; tick < 14; ++tick) scheduler.Timer1Timer();
    // Sheet 1 stays 4 s, sheet 2 5 s: 1, 2, 1 within the 14 ticks.
    ASSERT_EQ(sender.sent.size(), 3u) << failing;
    EXPECT_EQ(sender.sent[0], frames[0]);
    EXPECT_EQ(sender.sent[1], frames[1]);
    EXPECT_EQ(sender.sent[2], frames[0]);
  }

  // The workbook mended: its sheets replace the old ones as a whole.
  window.file_name = BoardBook(folder, "mended", {u"One", u"Two", u"Three"});
  scheduler.Button1Click();
  ASSERT_EQ(window.panels[kPanelStatus], "Poll Complete.");
  EXPECT_EQ(snapshot.SheetCount, 3);
  EXPECT_EQ(snapshot.CellText(2, 1, 1), "mended 2");
  EXPECT_EQ(snapshot.CellText(3, 2, 3), "3006");
}

TEST(WorkbookPollLimits, LinesAndQuotesAndStaleLines) {
  Poll p;
  // Surrounding quotes, as a pasted path carries them, are removed.
  ASSERT_EQ(p.Run("\"" + Data("snapshot-big-d2.xls") + "\""), "Poll Complete.");
  EXPECT_EQ(p.snapshot.LineCount(1), 99);  // D2 of 150 is cut to what the tables hold
  EXPECT_EQ(p.snapshot.CellText(1, 1, 1), "top");
  EXPECT_EQ(p.snapshot.CellText(1, 99, 1), "line 99");

  // A later poll with fewer lines sends only its own.
  ASSERT_EQ(p.Run(Data("snapshot-negative.xls")), "Poll Complete.");
  EXPECT_EQ(p.snapshot.SheetCount, 2);
  EXPECT_EQ(p.snapshot.LineCount(1), -4);
  EXPECT_TRUE(BuildSheetFrames(p.snapshot, 1, 6).empty());
  EXPECT_EQ(p.snapshot.LineCount(2), 1);
  EXPECT_EQ(p.snapshot.CellText(2, 1, 1), "x");
}

}  // namespace
}  // namespace hollmere

namespace hollmere {
namespace {

TEST(WorkbookPollLimits, AtMost255Sheets) {
  Poll p;
  ASSERT_EQ(p.Run(ManySheetBook(255)), "Poll Complete.");
  EXPECT_EQ(p.snapshot.SheetCount, 255);
  EXPECT_EQ(p.snapshot.D1Value(255), 255);
  EXPECT_EQ(p.snapshot.CellText(255, 1, 1), "2550");

  // One more than the tables hold fails like a file without sheets, and
  // the last good workbook stays.
  const std::string many = ManySheetBook(256);
  EXPECT_EQ(p.Run(many),
            "Error: Could not open file or invalid # of sheets. - '" + many + "': 256 sheets, at most 255");
  EXPECT_EQ(p.snapshot.SheetCount, 255);
}

}  // namespace
}  // namespace hollmere
