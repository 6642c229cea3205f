// The record loop, CONTINUE grouping, the substream state machine and the
// open's result codes, on streams built record by record.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "support/biff_builder.h"
#include "xls/read/biff/xlsread_reader.h"

namespace {

using namespace biff_test;

// Collects the groups the loop hands on, as "ID:len,len,..." ("-" for a
// zero-length body).
class GroupLog : public xls::IXLSGroupSink {
 public:
  std::vector<std::string> groups;
  int ProcessGroup(uint16_t id, const xls::TXLSBlobArray& group) override {
    std::string s = std::to_string(id) + ":";
    for (size_t i = 0; i < group.Count(); ++i) {
      const auto* b = group.Body(i);
      s += (i ? "," : "") + (b ? std::to_string(b->Length()) : std::string("-"));
    }
    groups.push_back(s);
    return id == 0x99 ? 7 : 1;  // id 0x99 stands for a handler that stops the loop
  }
};

int Loop(const Stream& s, GroupLog& log) {
  return xls::RunRecordLoop(s.bytes().data(), s.bytes().size(), log);
}

TEST(RecordLoop, GroupsContinueBodiesWithTheRecordBeforeThem) {
  Stream s;
  s.Record(0xFC, Bytes(5)).Record(0x3C, Bytes(3)).Record(0x3C, {}).Record(0x3C, Bytes(2));
  s.Record(0x20, Bytes(1));
  GroupLog log;
  EXPECT_EQ(Loop(s, log), 100);
  EXPECT_EQ(log.groups, (std::vector<std::string>{"252:5,3,-,2", "32:1"}));
}

TEST(RecordLoop, ContinueOpeningTheStreamIsAGroupOfItsOwn) {
  Stream s;
  s.Record(0x3C, Bytes(4)).Record(0x3C, Bytes(1)).Record(0x20, {});
  GroupLog log;
  EXPECT_EQ(Loop(s, log), 100);
  EXPECT_EQ(log.groups, (std::vector<std::string>{"60:4,1", "32:-"}));
}

TEST(RecordLoop, EndsAndTruncations) {
  struct Case {
    const char* name;
    Bytes tail;  // appended after one complete record 0x20 with 2 bytes
    int result;
    size_t groups;
  } cases[] = {
      {"clean end", {}, 100, 1},
      {"partial header counts as the end", {0x01, 0x02, 0x03}, 100, 1},
      // The group before a truncated record is still processed.
      {"truncated body", Stream().RawRecord(0x30, 10, Bytes(4)).bytes(), -1, 1},
      // ...unless the truncated record is its own CONTINUE.
      {"truncated continue", Stream().RawRecord(0x3C, 10, Bytes(4)).bytes(), -1, 0},
      // A length past the stream.
      {"length past the stream", Stream().RawRecord(0x30, 0xFFFF, {}).bytes(), -1, 1},
  };
  for (const Case& c : cases) {
    Stream s;
    s.Record(0x20, Bytes(2)).RawBytes(c.tail);
    GroupLog log;
    EXPECT_EQ(Loop(s, log), c.result) << c.name;
    EXPECT_EQ(log.groups.size(), c.groups) << c.name;
  }
}

// Records the groups with their bytes, so that two walks can be compared.
class ContentLog : public xls::IXLSGroupSink {
 public:
  std::vector<std::pair<uint16_t, std::vector<std::vector<uint8_t>>>> groups;
  int ProcessGroup(uint16_t id, const xls::TXLSBlobArray& group) override {
    std::vector<std::vector<uint8_t>> bodies;
    for (size_t i = 0; i < group.Count(); ++i) {
      const auto* b = group.Body(i);
      bodies.push_back(b ? std::vector<uint8_t>(b->Data(), b->Data() + b->Length()) : std::vector<uint8_t>{});
    }
    groups.emplace_back(id, std::move(bodies));
    return 1;
  }
};

// A stream laid out in runs (a compound file whose FAT sectors interrupt
// the workbook stream) reads exactly like the same bytes in one piece,
// wherever the breaks fall: inside a header, inside a body, between
// records, with empty runs, one byte per run.
TEST(RecordLoop, RunsReadLikeOneBufferWhereverTheBreaksFall) {
  Stream s;
  s.Record(0xFC, Bytes{1, 2, 3, 4, 5}).Record(0x3C, Bytes{6, 7, 8}).Record(0x3C, {});
  s.Record(0x3C, Bytes{9, 10}).Record(0x20, Bytes{11}).Record(0x21, {});
  s.RawRecord(0x30, 10, Bytes{12, 13, 14, 15});  // truncated at the end
  const std::vector<uint8_t>& bytes = s.bytes();
  ContentLog whole;
  const int whole_result = xls::RunRecordLoop(bytes.data(), bytes.size(), whole);
  ASSERT_EQ(whole_result, -1);
  ASSERT_EQ(whole.groups.size(), 3u);

  const auto check = [&](const std::vector<xls::TXLSByteRun>& runs, const std::string& what) {
    ContentLog log;
    EXPECT_EQ(xls::RunRecordLoop(runs.data(), runs.size(), log), whole_result) << what;
    EXPECT_EQ(log.groups, whole.groups) << what;
  };
  const uint8_t* p = bytes.data();
  const size_t n = bytes.size();
  for (size_t i = 0; i <= n; ++i) {
    for (size_t j = i; j <= n; ++j) {
      check({{p, i}, {p + i, j - i}, {p + j, n - j}},
            "breaks at " + std::to_string(i) + " and " + std::to_string(j));
    }
  }
  std::vector<xls::TXLSByteRun> bytewise;
  for (size_t i = 0; i < n; ++i) bytewise.push_back({p + i, 1});
  check(bytewise, "one byte per run");
  ContentLog none;
  EXPECT_EQ(xls::RunRecordLoop(static_cast<const xls::TXLSByteRun*>(nullptr), 0, none), 100);
  EXPECT_TRUE(none.groups.empty());
}

// A source that hands out each stretch in a buffer of its own and wipes
// every buffer it is told to let go, as a file's source reuses them; it
// may promise more bytes than it has (a file cut while it is read).
class WipingSource : public xls::IXLSByteSource {
 public:
  WipingSource(std::vector<std::vector<uint8_t>> pieces, uint64_t promised)
      : pieces_(std::move(pieces)), promised_(promised) {}
  uint64_t Size() const override { return promised_; }
  bool Next(xls::TXLSByteRun& out) override {
    while (next_ < pieces_.size() && pieces_[next_].empty()) ++next_;
    if (next_ == pieces_.size()) return false;
    live_.push_back(next_);
    out = {pieces_[next_].data(), pieces_[next_].size()};
    ++next_;
    return true;
  }
  void Recycle() override {
    for (size_t i = 0; i + 1 < live_.size(); ++i)
      std::memset(pieces_[live_[i]].data(), 0xEE, pieces_[live_[i]].size());
    if (live_.size() > 1) live_.erase(live_.begin(), live_.end() - 1);
  }

 private:
  std::vector<std::vector<uint8_t>> pieces_;
  uint64_t promised_;
  size_t next_ = 0;
  std::vector<size_t> live_;
};

// Stretches let go are never read again: wherever the breaks fall, the
// groups are those of the stream in one piece. A source that runs out
// before the size it promised ends the stream there.
TEST(RecordLoop, StretchesLetGoAreNeverReadAgain) {
  Stream s;
  s.Record(0xFC, Bytes{1, 2, 3, 4, 5}).Record(0x3C, Bytes{6, 7, 8}).Record(0x3C, Bytes{9});
  s.Record(0x20, Bytes{11, 12}).Record(0x21, {}).Record(0x22, Bytes{13, 14, 15});
  const std::vector<uint8_t>& bytes = s.bytes();
  ContentLog whole;
  ASSERT_EQ(xls::RunRecordLoop(bytes.data(), bytes.size(), whole), 100);
  const auto piece = [&](size_t from, size_t to) {
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                bytes.begin() + static_cast<std::ptrdiff_t>(to));
  };
  const size_t n = bytes.size();
  for (size_t i = 0; i <= n; ++i) {
    for (size_t j = i; j <= n; ++j) {
      for (const uint64_t promised : {uint64_t{n}, uint64_t{n} + 7}) {
        WipingSource source({piece(0, i), piece(i, j), piece(j, n)}, promised);
        ContentLog log;
        EXPECT_EQ(xls::RunRecordLoop(source, log), 100) << i << " " << j;
        EXPECT_EQ(log.groups, whole.groups) << i << " " << j << " promised " << promised;
      }
    }
  }
}

TEST(RecordLoop, AHandlerResultOtherThanOneStopsTheLoop) {
  Stream s;
  s.Record(0x99, Bytes(1)).Record(0x20, Bytes(1)).Record(0x21, Bytes(1));
  GroupLog log;
  EXPECT_EQ(Loop(s, log), 7);
  EXPECT_EQ(log.groups.size(), 1u);
}

TEST(RecordLoop, EmptyStream) {
  GroupLog log;
  EXPECT_EQ(Loop(Stream(), log), 100);
  EXPECT_TRUE(log.groups.empty());
}

// --- substreams and result codes ---

Stream Globals(int sheets, uint16_t version = kBiff8) {
  Stream s;
  s.Bof(version, kGlobals);
  for (int i = 1; i <= sheets; ++i) s.BoundSheet(u"S" + std::u16string(1, char16_t('0' + i)));
  return s.Eof();
}

TEST(Substreams, ResultCodes) {
  struct Case {
    const char* name;
    Bytes stream;
    int result;
  } cases[] = {
      {"empty stream", {}, 1},
      {"complete book", Stream(Globals(1)).Bof(kBiff8, kWorksheet).Eof().bytes(), 1},
      {"last worksheet lacks its EOF", Stream(Globals(1)).Bof(kBiff8, kWorksheet).bytes(), 100},
      {"globals lack their EOF", Stream().Bof(kBiff8, kGlobals).bytes(), 100},
      {"worksheet BOF first", Stream().Bof(kBiff8, kWorksheet).Eof().bytes(), -1},
      {"globals version 0x0400", Stream().Bof(0x0400, kGlobals).Eof().bytes(), -1},
      {"BIFF5 globals", Stream().Bof(kBiff5, kGlobals).Eof().bytes(), 1},
      {"short BOF between substreams is ignored", Stream().Record(0x0809, Bytes(4)).bytes(), 1},
      {"records before any BOF are ignored", Stream().Number(0, 0, 0, 1).Record(0x3C, Bytes(2)).bytes(), 1},
      {"truncated record", Stream(Globals(1)).RawRecord(0x0203, 14, Bytes(3)).bytes(), -1},
      {"malformed FONT", Stream().Bof(kBiff8, kGlobals).Record(0x31, Bytes(10)).Eof().bytes(), -1},
  };
  for (const Case& c : cases) {
    RecordingTarget t;
    EXPECT_EQ(ReadRecords(c.stream, t), c.result) << c.name;
  }
}

TEST(Substreams, ChartSheetBetweenWorksheetsIsSkipped) {
  Stream s;
  s.Bof(kBiff8, kGlobals).BoundSheet(u"One").BoundSheet(u"Chart", 2).BoundSheet(u"Two");
  s.Record(0x3D, Body().Zeros(10).U16(2).U16(1).Zeros(6));  // WINDOW1: active 2, first 1
  s.Eof();
  s.Bof(kBiff8, kWorksheet).Number(0, 0, 0, 1).Eof();
  s.Bof(kBiff8, kChart).Number(0, 0, 0, 99).Eof();
  s.Bof(kBiff8, kWorksheet).Number(0, 0, 0, 2).Eof();
  RecordingTarget t;
  ASSERT_EQ(ReadRecords(s.bytes(), t), 1);
  EXPECT_EQ(t.With("sheet "), (std::vector<std::string>{"sheet One", "sheet Two"}));
  EXPECT_EQ(t.With("number "), (std::vector<std::string>{"number 1 0 0 0 1", "number 2 0 0 0 2"}));
  // WINDOW1's tab numbers count the chart sheet but are used as positions
  // in the collection unchanged: active tab 2 is not below the two worksheet
  // substreams read, first tab 1 is sheet position 2.
  EXPECT_EQ(t.With("firsttab "), (std::vector<std::string>{"firsttab 1"}));
  EXPECT_TRUE(t.With("activate ").empty());
}

TEST(Substreams, EmbeddedChartIsSkippedAndTheWorksheetGoesOn) {
  Stream chart;
  chart.Bof(kBiff8, kChart).Number(0, 0, 0, 42).Record(0x0204, Bytes(12));
  chart.Bof(kBiff8, kChart).Number(1, 1, 0, 43).Eof();  // nested one level deeper
  chart.Record(0x0809, {});                             // an empty BOF opens nothing
  chart.Number(2, 2, 0, 44).Eof();
  Stream cells;
  cells.Number(0, 0, 0, 1).RawBytes(chart.bytes()).Number(0, 1, 0, 2);
  cells.Record(0xE5, Body().U16(1).U16(3).U16(4).U16(0).U16(1));  // MERGEDCELLS after it
  RecordingTarget t;
  ASSERT_EQ(ReadRecords(OneSheetBook(cells), t), 1);
  EXPECT_EQ(t.With("number "), (std::vector<std::string>{"number 1 0 0 0 1", "number 1 0 1 0 2"}));
  EXPECT_EQ(t.With("merge "), (std::vector<std::string>{"merge 1 3 4 0 1"}));
}

TEST(Substreams, StreamEndingInsideAnEmbeddedChartGives100) {
  Stream cells;
  cells.Number(0, 0, 0, 1).Bof(kBiff8, kChart).Number(0, 0, 0, 2);
  Stream s(Globals(1));
  s.Bof(kBiff8, kWorksheet).RawBytes(cells.bytes());
  RecordingTarget t;
  EXPECT_EQ(ReadRecords(s.bytes(), t), 100);
  EXPECT_EQ(t.With("number ").size(), 1u);
}

TEST(Substreams, WorksheetWithoutASheetIsIgnored) {
  Stream s(Globals(1));
  s.Bof(kBiff8, kWorksheet).Number(0, 0, 0, 1).Eof();
  s.Bof(kBiff8, kWorksheet).Number(0, 0, 0, 2).Eof();
  RecordingTarget t;
  ASSERT_EQ(ReadRecords(s.bytes(), t), 1);
  EXPECT_EQ(t.With("number "), (std::vector<std::string>{"number 1 0 0 0 1"}));
}

TEST(Substreams, ZeroLengthRecordDoesNotDisturbTheNextGroup) {
  Stream cells;
  cells.Record(0x0203, {}).Number(0, 0, 0, 5).Record(0x3C, Bytes(2));
  RecordingTarget t;
  ASSERT_EQ(ReadRecords(OneSheetBook(cells), t), 1);
  EXPECT_EQ(t.With("number "), (std::vector<std::string>{"number 1 0 0 0 5"}));
}

TEST(Substreams, ContinueAfterAnIgnoredRecordIsIgnoredWithIt) {
  Stream cells;
  cells.Record(0x0200, Bytes(14)).Record(0x3C, Body().U16(0).U16(0).U16(15).F64(9));
  cells.Number(0, 1, 15, 1);
  RecordingTarget t;
  ASSERT_EQ(ReadRecords(OneSheetBook(cells), t), 1);
  EXPECT_EQ(t.With("number "), (std::vector<std::string>{"number 1 0 1 15 1"}));
}

TEST(Substreams, ChartSheetFirst) {
  Stream s;
  s.Bof(kBiff8, kGlobals).BoundSheet(u"Chart", 2).BoundSheet(u"One").BoundSheet(u"Two");
  s.Record(0x3D, Body().Zeros(10).U16(1).U16(0).Zeros(6)).Eof();
  s.Bof(kBiff8, kChart).Eof();
  s.Bof(kBiff8, kWorksheet).Number(0, 0, 0, 1).Eof();
  s.Bof(kBiff8, kWorksheet).Number(0, 0, 0, 2).Eof();
  RecordingTarget t;
  ASSERT_EQ(ReadRecords(s.bytes(), t), 1);
  EXPECT_EQ(t.With("number "), (std::vector<std::string>{"number 1 0 0 0 1", "number 2 0 0 0 2"}));
  // Tab 1 (the first worksheet in the file's count) names position 2.
  EXPECT_EQ(t.With("activate "), (std::vector<std::string>{"activate 2"}));
}

TEST(Substreams, ActiveTabIsActivatedWhenAWorksheetSubstreamHasIt) {
  Stream s;
  s.Bof(kBiff8, kGlobals).BoundSheet(u"A").BoundSheet(u"B");
  s.Record(0x3D, Body().Zeros(10).U16(1).U16(0).Zeros(6)).Eof();
  s.Bof(kBiff8, kWorksheet).Eof().Bof(kBiff8, kWorksheet).Eof();
  RecordingTarget t;
  ASSERT_EQ(ReadRecords(s.bytes(), t), 1);
  EXPECT_EQ(t.With("activate "), (std::vector<std::string>{"activate 2"}));
  EXPECT_EQ(t.With("firsttab "), (std::vector<std::string>{"firsttab 0"}));
}

TEST(Substreams, AfterLoopSettingsOnlyOnSuccess) {
  Stream s;
  s.Bof(kBiff8, kGlobals).BoundSheet(u"A").Record(0x3D, Body().Zeros(16)).Eof();
  s.Bof(kBiff8, kWorksheet);  // no EOF
  RecordingTarget t;
  ASSERT_EQ(ReadRecords(s.bytes(), t), 100);
  EXPECT_TRUE(t.With("firsttab ").empty());
  EXPECT_TRUE(t.With("activate ").empty());
}

// --- the sheet list's offsets ---

// A workbook of two worksheets with a chart sheet between them; the first
// worksheet holds `numbers` numbers (1, 2, ...), the second the number 99.
Stream ListedBook(uint16_t version, int numbers) {
  const bool biff8 = version == kBiff8;
  Stream s;
  s.Bof(version, kGlobals).BoundSheet(u"One", 0, biff8).BoundSheet(u"Chart", 2, biff8);
  s.BoundSheet(u"Two", 0, biff8).Eof();
  s.Bof(version, kWorksheet);
  for (int i = 1; i <= numbers; ++i) s.Number(static_cast<uint16_t>(i - 1), 0, 0, i);
  s.Eof();
  s.Bof(version, kChart).Eof();
  return s.Bof(version, kWorksheet).Number(0, 0, 0, 99).Eof();
}

size_t GlobalsSize(const Bytes& stream) {
  size_t at = 0;
  while (at + 4 <= stream.size() && (stream[at] | stream[at + 1] << 8) != 0x000A)
    at += 4 + (stream[at + 2] | stream[at + 3] << 8);
  return at + 4;
}

// Where the offset field of the n-th BOUNDSHEET (0-based) lies.
size_t ListedAt(const Bytes& stream, int n) {
  size_t at = 0;
  for (; at + 4 <= stream.size(); at += 4 + (stream[at + 2] | stream[at + 3] << 8)) {
    if ((stream[at] | stream[at + 1] << 8) == 0x0085 && n-- == 0) break;
  }
  return at + 4;
}
uint32_t Listed(const Bytes& s, int n) {
  const size_t at = ListedAt(s, n);
  return s[at] | s[at + 1] << 8 | s[at + 2] << 16 | uint32_t{s[at + 3]} << 24;
}
Bytes WithListed(Bytes s, int n, uint32_t offset) {
  const size_t at = ListedAt(s, n);
  for (int b = 0; b < 4; ++b) s[at + b] = static_cast<uint8_t>(offset >> (8 * b));
  return s;
}

// The globals (and sheet list) of the version whose first sheet holds one
// number, followed by the sheets of the version where it holds two: what a
// file overwritten in place holds while the writer is past its globals.
Bytes Mixed(uint16_t version) {
  Bytes mixed = ListSheetOffsets(ListedBook(version, 1).bytes());
  const Bytes later = ListSheetOffsets(ListedBook(version, 2).bytes());
  const size_t globals = GlobalsSize(mixed);
  mixed.resize(globals);
  mixed.insert(mixed.end(), later.begin() + static_cast<std::ptrdiff_t>(globals), later.end());
  return mixed;
}

// What the reader says of Mixed(version): where sheet 2 is, and where the
// list of the version with one number places it.
std::string MovedText(uint16_t version) {
  const uint32_t two = Listed(ListSheetOffsets(ListedBook(version, 2).bytes()), 2);
  const uint32_t placed = Listed(Mixed(version), 2);
  EXPECT_EQ(two, placed + 14 + 4);  // one NUMBER record further on
  return "sheet 2 begins at offset " + std::to_string(two) + " of the workbook stream, not at " +
         std::to_string(placed) + " where the sheet list places it";
}

TEST(SheetList, AWorksheetMustBeginWhereAConsistentListPlacesIt) {
  const Bytes listed = ListSheetOffsets(ListedBook(kBiff8, 2).bytes());
  const Bytes mixed = Mixed(kBiff8);
  const uint32_t placed = Listed(mixed, 2);
  const std::vector<std::string> both = {"number 1 0 0 0 1", "number 1 1 0 0 2", "number 2 0 0 0 99"};
  struct Case {
    const char* name;
    Bytes stream;
    int result;
    std::vector<std::string> numbers;
    std::string failure;
  } cases[] = {
      {"each sheet where the list says", listed, 1, both, ""},
      {"the list of one version, the sheets of another",
       mixed,
       -1,
       {"number 1 0 0 0 1", "number 1 1 0 0 2"},
       MovedText(kBiff8)},
      {"the same in BIFF5", Mixed(kBiff5), -1, {"number 1 0 0 0 1", "number 1 1 0 0 2"}, MovedText(kBiff5)},
      // Lists that are not consistent are not used: the sheets are filled
      // in order, as before.
      {"offsets left at 0", ListedBook(kBiff8, 2).bytes(), 1, both, ""},
      {"offsets out of order", WithListed(mixed, 0, placed + 1), 1, both, ""},
      {"an offset past the end", WithListed(mixed, 1, static_cast<uint32_t>(mixed.size())), 1, both, ""},
      {"an offset inside the globals", WithListed(mixed, 0, 10), 1, both, ""},
  };
  for (const Case& c : cases) {
    RecordingTarget t;
    xls::TXLSReader reader(t);
    EXPECT_EQ(reader.ReadStream(c.stream.data(), c.stream.size()), c.result) << c.name;
    EXPECT_EQ(t.With("number "), c.numbers) << c.name;
    EXPECT_EQ(reader.failure, c.failure) << c.name;
  }
}

TEST(SheetList, AListThatLosesASheetIsNotUsed) {
  // The second BOUNDSHEET's name runs past its record: it creates no sheet,
  // so the list no longer lines up with the sheets, and order alone counts.
  Stream s;
  s.Bof(kBiff8, kGlobals).BoundSheet(u"One").Record(0x0085, Body().U32(0).U8(0).U8(0).U8(9).U8(0));
  s.BoundSheet(u"Two").Eof();
  s.Bof(kBiff8, kWorksheet).Number(0, 0, 0, 1).Eof();
  s.Bof(kBiff8, kWorksheet).Number(0, 0, 0, 2).Eof();
  s.Bof(kBiff8, kWorksheet).Number(0, 0, 0, 3).Eof();
  const Bytes stream = ListSheetOffsets(s.bytes());
  RecordingTarget t;
  EXPECT_EQ(ReadRecords(stream, t), 1);
  EXPECT_EQ(t.With("sheet "), (std::vector<std::string>{"sheet One", "sheet Two"}));
  EXPECT_EQ(t.With("number "), (std::vector<std::string>{"number 1 0 0 0 1", "number 2 0 0 0 2"}));
}

}  // namespace

namespace {

// The record table is kept by hand: a row pasted twice or renamed carelessly
// shows up here as a repeated id, constant or name, or rows out of order.
TEST(RecordTable, IdsAscendAndNamesAreUniqueAndKnown) {
  struct Row {
    uint16_t id;
    const char* name;
  };
#define XLS_TEST_ROW(id, constant, text) Row{id, text},
  const std::vector<Row> rows = {XLS_RECORD_TABLE(XLS_TEST_ROW)};
#undef XLS_TEST_ROW
  std::set<std::string> names;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(rows[i - 1].id, rows[i].id) << rows[i].name;
    }
    EXPECT_TRUE(names.insert(rows[i].name).second) << rows[i].name;
    EXPECT_STREQ(xls::RecordName(rows[i].id), rows[i].name);
  }
  EXPECT_STREQ(xls::RecordName(xls::rec::kLabelSst), "LABELSST");
  EXPECT_STREQ(xls::RecordName(xls::rec::kBof), "BOF");
  EXPECT_STREQ(xls::RecordName(0x0000), "");  // a BIFF2 id, not one of ours
  EXPECT_STREQ(xls::RecordName(0xFFFF), "");
}

}  // namespace
