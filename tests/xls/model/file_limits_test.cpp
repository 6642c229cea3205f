// Limits that hold for files, not only for the model: a merged area over the
// whole sheet, long formula chains and deep formulas, lengths and counts a
// file claims but does not hold, and a large file. Memory is measured as
// the growth of the peak resident set in a child process, so that the
// figure is that of the open alone; under AddressSanitizer, which adds its
// own shadow memory, the inputs still run but the figures are not checked.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "support/biff_builder.h"
#include "support/cfb_builder.h"
#include "support/paths.h"
#include "xls/base/text.h"
#include "xls/model/cellheap.h"
#include "xls/model/workbook.h"

#if defined(__SANITIZE_ADDRESS__)
#define HOLLMERE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOLLMERE_TEST_ASAN 1
#endif
#endif
#ifndef HOLLMERE_TEST_ASAN
#define HOLLMERE_TEST_ASAN 0
#endif

namespace {

using namespace biff_test;
using xls::Variant;

constexpr bool kMeasureMemory = !HOLLMERE_TEST_ASAN;
constexpr long kMiB = 1024;  // ru_maxrss counts KiB

std::string TempPath(const std::string& name) {
  static const testing_paths::TempFolder folder("limits");
  return folder.File(name);
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

struct Opened {
  xls::XLSRef<xls::TXLSWorkbook> book{new xls::TXLSWorkbook()};
  int result = 0;
  xls::IXLSWorksheet& Sheet(int i) { return *book->Sheets()->Item(i); }
  xls::XLSRef<xls::IXLSRange> Cell(int row, int col) { return Sheet(1).Cells()->Item(row, col); }
};

Opened OpenFile(const std::string& path) {
  Opened o;
  o.result = o.book->Open(path);
  return o;
}

// Runs `open` in a child process and returns how far the child's peak
// resident set grew over what it had at the start, in KiB, with the
// number `open` reports (e.g. the cell store's size in KiB) beside it; -1
// when the child died (a crash shows here as a failure, not as a lost
// test binary).
struct ChildFigures {
  long peak_growth_kib = -1;
  long reported = 0;
};

ChildFigures InChild(const std::function<long()>& open) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return {};
  if (child == 0) {
    ::close(pipe_fds[0]);
    // The peak so far is the parent's; start it again from what this
    // process holds now.
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", f);
      std::fclose(f);
    }
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const long reported = open();
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    const long figures[2] = {after.ru_maxrss - before.ru_maxrss, reported};
    (void)!::write(pipe_fds[1], figures, sizeof figures);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  long figures[2] = {-1, 0};
  const bool got = ::read(pipe_fds[0], figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return {figures[0], figures[1]};
}

// Globals with one font, sixteen XFs and the sheet, `extra` records
// (an SST, say) before their EOF; then the sheet's records.
Bytes Book(const Stream& cells, const Stream& extra = Stream()) {
  Stream s;
  s.Bof(kBiff8, kGlobals);
  Body font;
  font.U16(200).U16(0).U16(0x7FFF).U16(400).U16(0).U8(0).U8(2).U8(0).U8(0).U8(5).U8(0).Ansi("Arial");
  for (int i = 0; i < 4; ++i) s.Record(0x31, font);
  for (int i = 0; i < 16; ++i) {
    Body xf;
    xf.U16(0).U16(0).U16(i < 15 ? 0xFFF5 : 0x0001).U8(0x20).U8(0).U8(0).U8(0).U32(0).U32(0).U16(0x20C0);
    s.Record(0xE0, xf);
  }
  s.RawBytes(extra.bytes());
  s.BoundSheet(u"Sheet1").Eof();
  s.Bof(kBiff8, kWorksheet).RawBytes(cells.bytes()).Eof();
  return s.bytes();
}

// A BIFF8 FORMULA record: cached result 0, the tokens as given.
// `stored`: the result the record stores with the formula.
Body FormulaBody(uint16_t row, uint16_t col, const Bytes& tokens, double stored = 0) {
  Body b;
  b.U16(row).U16(col).U16(15).F64(stored).U16(0).U32(0).U16(static_cast<uint32_t>(tokens.size())).Raw(tokens);
  return b;
}

// =A<row+1>+1: ptgRef (value class) to column A of the 0-based row, an
// absolute reference; ptgInt 1; ptgAdd.
Bytes ChainTokens(uint16_t row) {
  return {0x44, static_cast<uint8_t>(row), static_cast<uint8_t>(row >> 8), 0, 0, 0x1E, 0x01, 0x00, 0x03};
}

TEST(FileLimits, AMergedAreaOverTheWholeSheetStaysCheap) {
  Stream cells;
  cells.Number(0, 0, 15, 42).Number(100, 7, 15, 1);
  cells.Record(0xE5, Body().U16(1).U16(0).U16(65535).U16(0).U16(255));  // A1:IV65536
  const std::string path = TempPath("merge.xls");
  WriteFile(path, Compound(Book(cells)));

  const ChildFigures figures = InChild([&] {
    Opened o = OpenFile(path);
    if (o.result != 1) return -1L;
    return static_cast<long>(o.Sheet(1).CellHeap->MemoryUsage() / 1024);
  });
  ASSERT_GE(figures.reported, 0) << "the open failed or crashed";
  if (kMeasureMemory) {
    EXPECT_LT(figures.peak_growth_kib, 32 * kMiB);
    EXPECT_LT(figures.reported, 4 * kMiB);
  }

  // And the area reads as one: its top-left value, nothing inside.
  Opened o = OpenFile(path);
  ASSERT_EQ(o.result, 1);
  EXPECT_LT(o.Sheet(1).CellHeap->RecordCount(), 100u);
  EXPECT_EQ(o.Cell(1, 1)->Value().AsDouble(), 42);
  EXPECT_TRUE(o.Cell(101, 8)->Value().IsNull());
  EXPECT_TRUE(o.Cell(65536, 256)->MergeCells());
  std::remove(path.c_str());
}

// =A1+1 in A2, =A2+1 in A3, ... down to A20000: the chain is deeper than
// evaluation goes, so the last cell reads as Null or as a number, without
// a crash, and a cell within reach reads its value.
TEST(FileLimits, AFormulaChainOfTwentyThousandCellsOpens) {
  constexpr int kChain = 20000;
  Stream cells;
  cells.Number(0, 0, 15, 1);
  for (int r = 1; r < kChain; ++r) {
    const Bytes tokens = ChainTokens(static_cast<uint16_t>(r - 1));
    cells.Record(0x0006, FormulaBody(static_cast<uint16_t>(r), 0, tokens, r + 1));
  }
  const std::string path = TempPath("chain.xls");
  WriteFile(path, Compound(Book(cells)));
  Opened o = OpenFile(path);
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.Cell(3, 1)->Value().AsDouble(), 3);
  // Deeper than the evaluator goes: the link there gives its stored result
  // and the links above it are computed from that, exactly.
  const Variant last = o.Cell(kChain, 1)->Value();
  EXPECT_EQ(last.AsDouble(), kChain) << static_cast<int>(last.Type());
  EXPECT_EQ(xls::WideToUtf8(o.Cell(kChain, 1)->Formula().TextAsWide()), "=$A$19999+1");
  std::remove(path.c_str());
}

// One FORMULA record of 60,000 ptgParen around one operand: the cell's
// formula is refused as too deep and the cell reads as empty; the file
// and every other cell read as usual.
TEST(FileLimits, AFormulaOfSixtyThousandParenthesesIsRefused) {
  Bytes tokens(3 + 60000, 0x15);  // ptgInt 7, then the ptgParen
  tokens[0] = 0x1E;
  tokens[1] = 0x07;
  tokens[2] = 0x00;
  Stream cells;
  cells.Record(0x0006, FormulaBody(0, 0, tokens, 7));
  cells.Number(1, 0, 15, 5);
  const std::string path = TempPath("parens.xls");
  WriteFile(path, Compound(Book(cells)));
  Opened o = OpenFile(path);
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.Cell(1, 1)->Value().AsDouble(), 7);  // its stored result
  EXPECT_TRUE(o.Cell(1, 1)->Formula().IsNull());
  (void)o.Cell(1, 1)->HorizontalAlignment();
  EXPECT_EQ(o.Cell(2, 1)->Value().AsDouble(), 5);
  std::remove(path.c_str());
}

// Counts and lengths the file claims but does not hold are never
// allocated: each open ends (in success or failure) with a small peak.
TEST(FileLimits, ClaimedLengthsThatTheFileDoesNotHoldAreNeverAllocated) {
  struct Case {
    const char* name;
    Bytes file;
  };
  std::vector<Case> cases;
  {
    Stream sst;  // 2^31 strings claimed, one present
    sst.Record(0x00FC, Body().U32(0x80000000u).U32(0x80000000u).Str16(u"only", false));
    Stream cells;
    cells.LabelSst(0, 0, 15, 0).LabelSst(0, 1, 15, 0x7FFFFFFF);
    cases.push_back({"SST of 2^31 strings", Compound(Book(cells, sst))});
  }
  {
    Stream sst;  // one string claiming 65535 characters in a short body
    sst.Record(0x00FC, Body().U32(1).U32(1).U16(0xFFFF).U8(1).Wide(u"ab"));
    Stream cells;
    cells.LabelSst(0, 0, 15, 0);
    cases.push_back({"SST string of 65535 characters", Compound(Book(cells, sst))});
  }
  {
    Stream cells;  // LABEL: 65535 characters claimed in a 10-byte record
    cells.Record(0x0204, Body().U16(0).U16(0).U16(15).U16(0xFFFF).U8(0).U8('x'));
    cases.push_back({"LABEL of 65535 characters in 10 bytes", Compound(Book(cells))});
  }
  {
    Stream cells;  // a record header claiming more than the stream holds
    cells.Number(0, 0, 15, 1).RawRecord(0x0203, 0xFFFF, Body().U16(1).U16(0));
    cases.push_back({"record longer than the stream", Compound(Book(cells))});
  }
  // Workbook streams above the mini stream's 4096 bytes, so that their
  // sectors chain in the FAT whatever size the entry claims.
  Stream padded;
  padded.Number(0, 0, 15, 1).Record(0x1234, Bytes(8000, 0x5A));
  for (const uint64_t size : {uint64_t{0xFFFFFFFF}, uint64_t{0x80000000}}) {
    const Stream& cells = padded;
    cfb_test::CfbBuilder b;
    const uint32_t entry = b.AddStream(cfb_test::CfbBuilder::kRoot, u"Workbook", Book(cells));
    cfb_test::CfbImage image = b.Build();
    image.SetSize(entry, size);
    cases.push_back({"directory entry of 4 GB", image.bytes});
  }
  {
    const Stream& cells = padded;
    cfb_test::CfbBuilder b;
    b.SetVersion4();
    const uint32_t entry = b.AddStream(cfb_test::CfbBuilder::kRoot, u"Workbook", Book(cells));
    cfb_test::CfbImage image = b.Build();
    image.SetSize(entry, uint64_t{1} << 40);
    cases.push_back({"version 4 entry of 1 TB", image.bytes});
  }
  {
    Stream cells;
    cells.Number(0, 0, 15, 1);
    cfb_test::CfbBuilder b;
    b.AddStream(cfb_test::CfbBuilder::kRoot, u"Workbook", Book(cells));
    cfb_test::CfbImage image = b.Build();
    image.SetHeaderU32(0x2C, 0x7FFFFFFF);  // FAT sector count
    image.SetHeaderU32(0x40, 0x7FFFFFFF);  // mini FAT sector count
    image.SetHeaderU32(0x48, 0x7FFFFFFF);  // DIFAT sector count
    cases.push_back({"header sector counts of 2^31", image.bytes});
  }

  for (const Case& c : cases) {
    const std::string path = TempPath("claims.xls");
    WriteFile(path, c.file);
    const ChildFigures figures = InChild([&] {
      Opened o = OpenFile(path);
      const int32_t sheets = o.book->Sheets()->Count();
      if (sheets >= 1) {
        (void)o.Cell(1, 1)->Value();
        (void)o.Cell(1, 2)->Value();
      }
      return static_cast<long>(o.result);
    });
    EXPECT_GE(figures.peak_growth_kib, 0) << c.name << ": the child died";
    if (kMeasureMemory) {
      EXPECT_LT(figures.peak_growth_kib, 32 * kMiB) << c.name;
    }
    std::remove(path.c_str());
  }
}

// A 50 MB file: most of it records the reader skips, the rest 200,000
// number cells. The open needs at most eight times the file plus what the
// cell store itself holds.
TEST(FileLimits, AFiftyMegabyteFileOpensInBoundedMemory) {
  const std::string path = TempPath("big.xls");
  size_t file_size = 0;
  {
    Stream cells;
    for (uint32_t i = 0; i < 200000; ++i)
      cells.Number(static_cast<uint16_t>(i / 4), static_cast<uint16_t>(i % 4), 15, i);
    const Bytes skipped(8000, 0x5A);
    while (cells.bytes().size() < 50u * 1024 * 1024) cells.Record(0x1234, skipped);
    const Bytes file = Compound(Book(cells));
    file_size = file.size();
    WriteFile(path, file);
  }
  ASSERT_GE(file_size, 50u * 1024 * 1024);

  const ChildFigures figures = InChild([&] {
    Opened o = OpenFile(path);
    if (o.result != 1 || o.Cell(50000, 4)->Value().AsDouble() != 199999) return -1L;
    return static_cast<long>(o.Sheet(1).CellHeap->MemoryUsage() / 1024);
  });
  ASSERT_GE(figures.reported, 0) << "the open failed, misread or crashed";
  if (kMeasureMemory) {
    const long file_kib = static_cast<long>(file_size / 1024);
    EXPECT_LE(figures.peak_growth_kib, 8 * file_kib + figures.reported)
        << "file " << file_kib << " KiB, cell store " << figures.reported << " KiB";
  }
  std::remove(path.c_str());
}

}  // namespace
