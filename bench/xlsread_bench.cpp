// The reader's pieces on a synthetic workbook stream shaped like a big
// workbook: a shared string table over CONTINUE records, then sheets of
// MULRK, NUMBER, RK and LABELSST rows.
//
//   bin/bench/xlsread_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "xls/read/biff/xlsread_reader.h"
#include "xls/read/biff/xlsread_sst.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low 16 bits of v, low byte first, so 0x0809 goes out as 09 08. Higher bits are
// dropped without notice, so the caller has to keep lengths, rows and columns below 65536.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// Copies the double's bits into an integer and writes the low half first, so the bytes come out
// the same whatever the host's byte order: 1.0 gives six zero bytes, then F0 3F.
void PutF64(Bytes& b, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  Put32(b, static_cast<uint32_t>(bits));
  Put32(b, static_cast<uint32_t>(bits >> 32));
}
// Frames a body with a four-byte header, its id and its length. The length field holds 16 bits, so
// a body of 65536 bytes or more would no longer match its header; Sst splits its data well before
// that.
void Record(Bytes& s, uint16_t id, const Bytes& body) {
  Put16(s, id);
  Put16(s, static_cast<uint32_t>(body.size()));
  s.insert(s.end(), body.begin(), body.end());
}
void Bof(Bytes& s, uint16_t type) {
  Bytes b;
  Put16(b, 0x0600);
  Put16(b, type);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 6);
  Record(s, 0x0809, b);
}

// An SST of `count` 8-bit strings, split into CONTINUE bodies of at most
// 8224 bytes the way the spreadsheet splits them (a string's characters
// continue after a new option byte).
void Sst(Bytes& s, int count) {
  std::vector<Bytes> bodies(1);
  Put32(bodies[0], count);
  Put32(bodies[0], count);
  for (int i = 0; i < count; ++i) {
    const std::string text = "text number " + std::to_string(i * 7919 % 100003);
    // The three bytes of length and option flag stay together in one body. With 8221 bytes used
    // they still fit and fill the body to exactly 8224, and the string's first character then
    // opens the next one.
    if (bodies.back().size() + 3 > 8224) bodies.emplace_back();
    Bytes* b = &bodies.back();
    Put16(*b, static_cast<uint32_t>(text.size()));
    b->push_back(0);
    for (char c : text) {
      if (b->size() == 8224) {
        bodies.emplace_back();
        // Adding a body can move the vector's elements, so the pointer is taken again before
        // anything more is written.
        b = &bodies.back();
        b->push_back(0);
      }
      b->push_back(static_cast<uint8_t>(c));
    }
  }
  // The bodies must follow one another in order, as a string cut at a boundary resumes in the very
  // next record.
  Record(s, 0x00FC, bodies[0]);
  for (size_t i = 1; i < bodies.size(); ++i) Record(s, 0x003C, bodies[i]);
}

// 4 sheets x 15,000 rows x 10 columns: per row a MULRK of 4, a NUMBER, an
// RK and four LABELSST.
Bytes BigStream() {
  Bytes s;
  Bof(s, 0x0005);
  for (int i = 0; i < 4; ++i) {
    Bytes b;
    Put32(b, 0);
    b.push_back(0);
    b.push_back(0);
    // The name's length, two characters: S1 to S4. It holds only while the sheet number is a
    // single digit.
    b.push_back(2);
    b.push_back(0);
    b.push_back('S');
    b.push_back(static_cast<uint8_t>('1' + i));
    Record(s, 0x0085, b);
  }
  Sst(s, 50000);
  Record(s, 0x000A, {});
  for (int sheet = 0; sheet < 4; ++sheet) {
    Bof(s, 0x0010);
    for (int row = 0; row < 15000; ++row) {
      Bytes m;
      Put16(m, row);
      Put16(m, 0);
      for (int c = 0; c < 4; ++c) {
        Put16(m, 15);
        // An integer RK: the value moves up two bits and flag 2 marks it as whole. Row 1, column 2
        // holds 12, stored as 12 * 4 + 2 = 50.
        Put32(m, static_cast<uint32_t>((row * 10 + c) << 2) | 2);
      }
      // The last column, which closes the record: four cells from column 0 end at 3.
      Put16(m, 3);
      Record(s, 0x00BD, m);
      Bytes n;
      Put16(n, row);
      Put16(n, 4);
      Put16(n, 15);
      PutF64(n, row * 0.37);
      Record(s, 0x0203, n);
      Bytes r;
      Put16(r, row);
      Put16(r, 5);
      Put16(r, 15);
      // With both low flag bits clear, an RK is the upper half of a double whose lower half is
      // zero, here 1.0.
      Put32(r, 0x3FF00000);
      Record(s, 0x027E, r);
      for (int c = 6; c < 10; ++c) {
        Bytes l;
        Put16(l, row);
        Put16(l, c);
        Put16(l, 15);
        // The modulus matches the count given to Sst, so the index stays inside the table: row
        // 14999, column 9 gives 60005, which wraps to 10005.
        Put32(l, (row * 4 + c) % 50000);
        Record(s, 0x00FD, l);
      }
    }
    Record(s, 0x000A, {});
  }
  return s;
}

// Builds the stream on the first call and shares it afterwards. The benchmarks call this ahead of
// their timed loops, so building it is not measured.
const Bytes& Stream() {
  static const Bytes s = BigStream();
  return s;
}

class TNullSink : public xls::IXLSGroupSink {
 public:
  int ProcessGroup(uint16_t, const xls::TXLSBlobArray& g) override {
    // Adds the bodies in the group, so a record with continuations counts more than once.
    groups += g.Count();
    return 1;
  }
  size_t groups = 0;
};

// Takes everything and keeps a checksum, so nothing is optimised away.
class TNullTarget : public xls::IXLSReadTarget {
 public:
  double sum = 0;
  // Characters received, not text cells.
  size_t texts = 0;
  // Counted so that SheetCount reports the sheets added so far.
  void AddWorksheet(const std::u16string&) override { ++sheets; }
  int SheetCount() override { return sheets; }
  void SetFont(int, const std::u16string*) override {}
  void SetXF(int, const std::u16string&) override {}
  void SetNumberFormat(uint16_t, const std::u16string&) override {}
  void AddBuiltInStyle(uint8_t, uint16_t) override {}
  void AddNamedStyle(const std::u16string&, uint16_t) override {}
  void SetPaletteColor(int, uint32_t) override {}
  void Protect(int) override {}
  void SetPasswordVerifier(int, uint16_t) override {}
  void RegisterExternSheet(int, int, int) override {}
  void SetFirstVisibleTab(uint16_t) override {}
  void ActivateSheet(int) override {}
  void SetNumber(int, uint16_t, uint16_t, uint16_t, double v) override { sum += v; }
  void SetText(int, uint16_t, uint16_t, uint16_t, std::u16string_view t) override { texts += t.size(); }
  void SetBlank(int, uint16_t, uint16_t, uint16_t) override {}
  void SetFormula(int, uint16_t, uint16_t, uint16_t, const xls::TXLSRecordBody&, size_t, uint16_t,
                  const xls::TXLSStoredResult&) override {}
  void SetSharedFormula(int, uint16_t, uint16_t, uint8_t, uint8_t, const xls::TXLSRecordBody&, size_t,
                        uint16_t) override {}
  void Merge(int, uint16_t, uint16_t, uint16_t, uint16_t) override {}
  void SetRowInfo(int, uint16_t, uint16_t, bool, bool, uint16_t, bool) override {}
  void SetColumnInfo(int, uint16_t, uint16_t, uint16_t, bool) override {}
  void SetDefaultRowHeight(int, float) override {}
  void SetDefaultColumnWidth(int, float) override {}
  void SetHeader(int, const std::u16string&, const std::u16string&, const std::u16string&) override {}
  void SetFooter(int, const std::u16string&, const std::u16string&, const std::u16string&) override {}
  void SetMargin(int, xls::TMargin, double) override {}
  void SetPrintFlag(int, xls::TPrintFlag, bool) override {}
  void SetPageSetup(int, const xls::TXLSSetupValues&) override {}
  void SetZoom(int, int32_t) override {}
  void SetWindow(int, bool, bool, int32_t, int32_t) override {}
  void FreezePanes(int, uint16_t, uint16_t, uint16_t, uint16_t) override {}
  void SplitPanes(int, float, float, uint16_t, uint16_t) override {}
  void Select(int, int32_t, int32_t, int32_t, int32_t) override {}
  void AddHorizontalPageBreak(int, int32_t) override {}
  void AddVerticalPageBreak(int, int32_t) override {}
  void AddComment(int, uint16_t, uint16_t, const std::u16string&) override {}
  void AddHyperlink(int, const xls::TXLSRecordBody&) override {}
  void AddHyperlinkTooltip(int, const xls::TXLSRecordBody&) override {}

 private:
  int sheets = 0;
};

// Times the splitting of the stream into groups alone, with no cell decoded; set against
// BM_ReaderDecode it shows what decoding adds.
void BM_RecordLoop(benchmark::State& state) {
  const Bytes& s = Stream();
  for (auto _ : state) {
    TNullSink sink;
    benchmark::DoNotOptimize(xls::RunRecordLoop(s.data(), s.size(), sink));
    benchmark::DoNotOptimize(sink.groups);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size()));
}
BENCHMARK(BM_RecordLoop)->Unit(benchmark::kMillisecond);

void BM_ReaderDecode(benchmark::State& state) {
  const Bytes& s = Stream();
  for (auto _ : state) {
    // A fresh target and reader for each pass, so no sheets or sums carry over from the one
    // before.
    TNullTarget target;
    xls::TXLSReader reader(target);
    benchmark::DoNotOptimize(reader.ReadStream(s.data(), s.size()));
    benchmark::DoNotOptimize(target.sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size()));
}
BENCHMARK(BM_ReaderDecode)->Unit(benchmark::kMillisecond);

// Times the string table alone. Splitting the records and gathering the group happen once, outside
// the timed loop.
void BM_SstDecode(benchmark::State& state) {
  Bytes s;
  Sst(s, 50000);
  // Gather the SST group as the record loop would.
  std::vector<xls::TXLSRecordBody> bodies;
  xls::ByteReader r(s.data(), s.size());
  while (r.Remaining() >= 4) {
    uint16_t id = 0, len = 0;
    r.U16(id);
    r.U16(len);
    const uint8_t* p = nullptr;
    r.Bytes(len, p);
    bodies.emplace_back(p, len);
  }
  xls::TXLSBlobArray group;
  // The addresses are taken only after the vector is complete, because growing it could move its
  // elements.
  for (const auto& b : bodies) group.Add(&b);
  for (auto _ : state) {
    xls::TXLSSstTable strings;
    uint32_t read = 0, total = 0;
    xls::DecodeSst(group, strings, read, total);
    benchmark::DoNotOptimize(strings.Count());
  }
  // Strings per pass; keep it equal to the count passed to Sst above.
  state.SetItemsProcessed(int64_t(state.iterations()) * 50000);
}
BENCHMARK(BM_SstDecode)->Unit(benchmark::kMillisecond);

}  // namespace
