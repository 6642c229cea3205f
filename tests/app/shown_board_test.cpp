// The whole road of a board of cell number formats, from the file saved by
// LibreOffice to the frames sent: "As formatted" sends what the spreadsheet
// shows in six-character columns (LibreOffice's shown texts, or Excel's
// where its documentation differs: support/shown_csv.cpp), and plain mode
// sends the plain values with every number rounded to fit its field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/send.h"
#include "support/paths.h"
#include "support/poll_rig.h"
#include "support/shown_csv.h"
#include "xls/base/text.h"

namespace {

using hollmere::FormatField;

// The 24 field bytes of every frame of `sheet`, one string per line.
std::vector<std::string> SentFields(const hollmere::DisplaySnapshot& snapshot, int sheet) {
  std::vector<std::string> lines;
  for (const std::string& frame : hollmere::BuildSheetFrames(snapshot, sheet, 6))
    lines.push_back(frame.substr(3, 24));
  return lines;
}

std::string Fields(std::initializer_list<std::string> fields) {
  std::string out;
  for (const std::string& f : fields) out += f;
  return out;
}

// What a six-character column of the spreadsheet shows of a number or date
// cell with the text `shown` and general alignment: the text on the right,
// or ###### when it does not fit.
std::string NumberField(const std::string& shown) {
  return shown.size() > 6 ? "######" : FormatField(shown, hollmere::kAlignRight, 6);
}

struct Polled {
  explicit Polled(const std::string& path, bool as_formatted) {
    rig.window.as_formatted = as_formatted;
    status = rig.Run(path);
  }
  hollmere_test::PollRig rig;
  std::string status;
};

TEST(ShownBoard, AsFormattedSendsTheTimesAndNumbersAsTheSpreadsheetShowsThem) {
  // Every data cell of these sheets is a number or a date of general
  // alignment under a format that is not General.
  const std::string data = testing_paths::TestDataDir();
  Polled p(data + "/shown-board.xls", true);
  ASSERT_EQ(p.status, "Poll Complete.");
  const char* sheets[] = {"Times", "Numbers"};
  for (int s = 1; s <= 2; ++s) {
    const auto rows = shown_test::ReadCsv(data + "/shown-board-" + sheets[s - 1] + ".csv");
    const std::vector<std::string> sent = SentFields(p.rig.snapshot, s);
    ASSERT_EQ(sent.size(), rows.size() - 3) << sheets[s - 1];
    for (size_t line = 0; line < sent.size(); ++line) {
      std::string want;
      for (int col = 1; col <= 4; ++col)
        want += NumberField(shown_test::BoardText(sheets[s - 1], rows, static_cast<int>(line) + 4, col));
      EXPECT_EQ(sent[line], want) << sheets[s - 1] << " line " << line + 1;
    }
  }
}

TEST(ShownBoard, AsFormattedKeepsAFormatsPadding) {
  // _) leaves a space after the number, on the field's right edge; a text
  // under @_) stands on the left with its space.
  const std::string data = testing_paths::TestDataDir();
  Polled p(data + "/shown-padding-xlwt.xls", true);
  ASSERT_EQ(p.status, "Poll Complete.");
  const auto rows = shown_test::ReadCsv(data + "/shown-padding-xlwt-Pad.csv");
  const std::vector<std::string> sent = SentFields(p.rig.snapshot, 1);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], NumberField(shown_test::CsvCell(rows, 4, 1)) +
                         NumberField(shown_test::CsvCell(rows, 4, 2)) +
                         NumberField(shown_test::CsvCell(rows, 4, 3)) +
                         FormatField(shown_test::CsvCell(rows, 4, 4), hollmere::kAlignLeft, 6));
  EXPECT_EQ(sent[0], "1,234 ######   42 AB    ");
  std::string second;
  for (int col = 1; col <= 4; ++col) second += NumberField(shown_test::CsvCell(rows, 5, col));
  EXPECT_EQ(sent[1], second);
}

TEST(ShownBoard, TheTimingBoardInBothModes) {
  const std::string book = testing_paths::SourceDir() + "/examples/timing-board.xls";
  const auto rows = shown_test::ReadCsv(testing_paths::TestDataDir() + "/timing-board-Race.csv");
  Polled formatted(book, true);
  ASSERT_EQ(formatted.status, "Poll Complete.");
  const std::vector<std::string> sent = SentFields(formatted.rig.snapshot, 1);
  ASSERT_EQ(sent.size(), 5u);
  // The heading: RACE of general alignment, the other three right-aligned.
  EXPECT_EQ(sent[0], "RACE   START  TIME SHARE");
  for (int line = 2; line <= 5; ++line) {
    const std::string name = shown_test::CsvCell(rows, line + 3, 1);
    std::string want = FormatField(name, hollmere::kAlignLeft, 6);
    for (int col = 2; col <= 4; ++col) want += NumberField(shown_test::CsvCell(rows, line + 3, col));
    EXPECT_EQ(sent[static_cast<size_t>(line - 1)], want) << "line " << line;
  }
  // Plain: the day fractions cut to six characters, as before; the shares
  // as plain numbers.
  Polled plain(book, false);
  ASSERT_EQ(plain.status, "Poll Complete.");
  EXPECT_EQ(plain.rig.Line(1, 2), "Heat 1|09:00:00|00:00:41|0.5493");
  EXPECT_EQ(SentFields(plain.rig.snapshot, 1)[1], "Heat 109:00:00:00:0.5493");
}

TEST(ShownBoard, GeneralFitsItsNumbersToTheFieldInBothModes) {
  // Sheet General: the field's General (Excel's rule for a column six
  // characters wide: fewer decimals, then scientific), texts, truth values
  // and errors. Formatted, general cells stand as in the spreadsheet: texts
  // left, numbers right, truth values and errors centred; plain, every
  // general cell is padded before its text, as always.
  const std::string book = testing_paths::TestDataDir() + "/shown-board.xls";
  Polled formatted(book, true), plain(book, false);
  ASSERT_EQ(formatted.status, "Poll Complete.");
  ASSERT_EQ(plain.status, "Poll Complete.");
  const std::vector<std::string> f = SentFields(formatted.rig.snapshot, 3);
  const std::vector<std::string> p = SentFields(plain.rig.snapshot, 3);
  ASSERT_EQ(f.size(), 7u);
  ASSERT_EQ(p.size(), 7u);
  const struct {
    size_t line;
    std::string formatted, plain;
  } cases[] = {
      // 3.14159, 12345678, 0.153846, 1234567: never the first six characters
      // of a longer text (3.1415, 123456).
      {0, "3.1416 1E+070.1538 1E+06", "3.1416 1E+070.1538 1E+06"},
      // 0.5, -3.14159, 123456, 0.00001 (plain 1E-5 fits as it is)
      {1, "   0.5-3.142123456 1E-05", "   0.5-3.142123456  1E-5"},
      // 1E20, -0.0001234, 999999.5, 100 (plain 1E20 fits as it is)
      {2, " 1E+20-1E-04 1E+06   100", "  1E20-1E-04 1E+06   100"},
      // =1/3, =1=1, =1/0, =2<1
      {3, "0.3333 TRUE #DIV/0FALSE ", "0.3333  True#DIV/0 False"},
      // ABCDEFGH, Text, Mid centred, 42 right-aligned
      {4, "ABCDEFText   Mid      42", "ABCDEF  Text Mid      42"},
      // TRUE, FALSE, TRUE under a truth-value format
      {6, Fields({" TRUE ", "FALSE ", " TRUE "}), Fields({"  True", " False", "  True"})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(f[c.line].substr(0, c.formatted.size()), c.formatted) << "formatted line " << c.line + 1;
    EXPECT_EQ(p[c.line].substr(0, c.plain.size()), c.plain) << "plain line " << c.line + 1;
  }
}

TEST(ShownBoard, PlainNumbersAreRoundedToFitTheirField) {
  // Sheet Numbers in plain mode: the formats play no part, but no number
  // loses digits to the field's width.
  Polled p(testing_paths::TestDataDir() + "/shown-board.xls", false);
  ASSERT_EQ(p.status, "Poll Complete.");
  EXPECT_EQ(p.rig.Line(2, 1), "1.005|-3.142|2.5|-2.5");        // -3.14159
  EXPECT_EQ(p.rig.Line(2, 2), "1E+06|999|12.5|1234.5");        // 1234567
  EXPECT_EQ(p.rig.Line(2, 3), "0.5493|0.5493|12.346|-0.001");  // 12.3456
  EXPECT_EQ(p.rig.Line(2, 5), "0.0001|1E100|0|-1234");         // 0.000123
}

}  // namespace
