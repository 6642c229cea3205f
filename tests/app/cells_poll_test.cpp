// The poll over workbooks with boolean and error cells, the 1904 date
// system and BIFF5 code pages (tests/data/cells-*.xls, made by
// tests/data/src/make_cells_books.sh): what the display would show.
#include <gtest/gtest.h>

#include "support/paths.h"
#include "support/poll_rig.h"
#include "xls/base/text.h"

namespace hollmere {
namespace {

// The fixtures by name.
struct Poll : hollmere_test::PollRig {
  std::string Run(const std::string& name) { return PollRig::Run(testing_paths::TestDataDir() + "/" + name); }
};

class CellsPoll : public ::testing::Test {
 protected:
  void SetUp() override { xls::SetLocale(xls::LocaleSettings{}); }
  void TearDown() override { xls::SetLocale(xls::LocaleSettings{}); }
};

TEST_F(CellsPoll, BooleansAndErrorsShowAsTheirTexts) {
  for (const char* file : {"cells-boolerr-gnumeric7.xls", "cells-boolerr-gnumeric8.xls"}) {
    Poll p;
    ASSERT_EQ(p.Run(file), "Poll Complete.") << file;
    ASSERT_EQ(p.snapshot.SheetCount, 1) << file;
    ASSERT_EQ(p.snapshot.LineCount(1), 4) << file;
    EXPECT_EQ(p.Line(1, 1), "True|False|#DIV/0!|#N/A") << file;
    EXPECT_EQ(p.snapshot.CellText(1, 2, 3), "True") << file;  // =A4
    EXPECT_EQ(p.Line(1, 3), "#NULL!|#VALUE!|#REF!|#NAME?") << file;
    EXPECT_EQ(p.Line(1, 4).substr(0, 9), "True|1|2|") << file;  // =1>0, =A4*1, =IF(B4,1,2)
    EXPECT_EQ(p.snapshot.CellAlignment(1, 1, 1), kAlignGeneral) << file;
  }
}

TEST_F(CellsPoll, AnErrorValueInAControlCellFailsThePoll) {
  Poll p;
  EXPECT_EQ(
      p.Run("cells-error-d2-gnumeric8.xls"),
      "Error: Could not convert variant of type (Error) into type (Integer) - sheet 'ErrorControl', D2");
}

TEST_F(CellsPoll, DatesOfA1904WorkbookShowTheirOwnDays) {
  Poll p;
  ASSERT_EQ(p.Run("cells-1904-lo.xls"), "Poll Complete.");
  EXPECT_EQ(p.Line(1, 1), "01/01/08|01/02/08|12:00:00|100");
  // The number 6929.77083333334 is rounded to fit its field.
  EXPECT_EQ(p.Line(1, 2), "12/21/26 18:30:00|6929.8|01/02/04|12/22/26 06:30:00");
}

TEST_F(CellsPoll, Biff5TextsReachTheDisplayAsWindows1252) {
  Poll p;
  ASSERT_EQ(p.Run("cells-cp1250-gnumeric7.xls"), "Poll Complete.");
  // What Windows-1252 holds of the Czech and Polish texts; the rest is "?".
  EXPECT_EQ(p.Line(1, 1),
            "\x8Elu?ou?k\xFD k??|?\xF3"
            "d?|7|V\xFDhra");
  ASSERT_EQ(p.Run("cells-cp1251-gnumeric7.xls"), "Poll Complete.");
  EXPECT_EQ(p.snapshot.CellText(1, 1, 1), "??????");
  EXPECT_EQ(p.snapshot.CellText(1, 1, 3), "3");
}

}  // namespace
}  // namespace hollmere
