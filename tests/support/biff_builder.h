// A small writer of BIFF record streams for tests: record bodies built field
// by field, records with their headers, CONTINUE splits, and a target that
// records what the reader hands to the model, one line per call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "xls/read/xlsread_target.h"

namespace biff_test {

using Bytes = std::vector<uint8_t>;

// A record body, little-endian, built field by field.
class Body {
 public:
  Body& U8(uint32_t v);
  Body& U16(uint32_t v);
  Body& U32(uint32_t v);
  Body& F64(double v);
  Body& Raw(const Bytes& b);
  Body& Ansi(const std::string& s);     // the bytes as they stand
  Body& Wide(const std::u16string& s);  // UTF-16LE code units
  Body& Zeros(size_t n);
  // The BIFF8 string form: 16-bit (or 8-bit) count, option byte, characters.
  Body& Str16(const std::u16string& s, bool wide);
  Body& Str8(const std::u16string& s, bool wide);  // 8-bit count
  const Bytes& bytes() const { return bytes_; }
  operator const Bytes&() const { return bytes_; }

 private:
  Bytes bytes_;
};

// Record ids and substream types used by the fixtures.
constexpr uint16_t kBiff5 = 0x0500;
constexpr uint16_t kBiff8 = 0x0600;
constexpr uint16_t kGlobals = 0x0005;
constexpr uint16_t kWorksheet = 0x0010;
constexpr uint16_t kChart = 0x0020;

class Stream {
 public:
  Stream& Record(uint16_t id, const Bytes& body);
  // A record whose header claims `length` while `body` may hold fewer bytes
  // (a truncated stream).
  Stream& RawRecord(uint16_t id, uint16_t length, const Bytes& body);
  Stream& RawBytes(const Bytes& bytes);
  Stream& Bof(uint16_t version, uint16_t type);  // 16-byte BIFF8 / 8-byte BIFF5 body
  Stream& Eof();
  // Helpers for the commonest records (BIFF8 layouts unless said).
  Stream& BoundSheet(const std::u16string& name, uint8_t type = 0, bool biff8 = true);
  Stream& Number(uint16_t row, uint16_t col, uint16_t xf, double v);
  Stream& Rk(uint16_t row, uint16_t col, uint16_t xf, uint32_t rk);
  Stream& LabelSst(uint16_t row, uint16_t col, uint16_t xf, uint32_t index);
  Stream& Blank(uint16_t row, uint16_t col, uint16_t xf);
  // An SST whose strings are all 8-bit, in one body.
  Stream& Sst(const std::vector<std::u16string>& strings);

  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// The format records of a small workbook: four fonts, the 15 style XFs, XF
// 15 (the default cell format), XF 16 (a date format, m/d/yy) and XF 17
// (right-aligned), in the layouts of `version`.
Stream FormatTables(uint16_t version = kBiff8);

// A one-sheet BIFF8 workbook stream: globals with the sheet's BOUNDSHEET,
// then the worksheet substream whose records come from `cells`.
Bytes OneSheetBook(const Stream& cells, const std::u16string& sheet = u"Sheet1");

// The stream with each BOUNDSHEET's offset set to where the substream it
// lists begins (the n-th BOF after the globals, nested ones not counted),
// as a spreadsheet program writes it; the builder's BOUNDSHEET leaves 0.
Bytes ListSheetOffsets(Bytes stream);

// Wraps a workbook stream into a compound document under `stream_name`.
Bytes Compound(const Bytes& stream, const std::u16string& stream_name = u"Workbook");

// Records every call of the reader as one line of text, e.g.
// "text 1 0 0 15 Hello" or "xf 3 00000000...".
class RecordingTarget : public xls::IXLSReadTarget {
 public:
  std::vector<std::string> calls;
  int sheets = 0;

  // Lines starting with `prefix` (e.g. "text ").
  std::vector<std::string> With(const std::string& prefix) const;

  void AddWorksheet(const std::u16string& name) override;
  int SheetCount() override { return sheets; }
  void SetFont(int position, const std::u16string* key) override;
  void SetXF(int position, const std::u16string& key) override;
  void SetNumberFormat(uint16_t index, const std::u16string& text) override;
  void AddBuiltInStyle(uint8_t number, uint16_t xf) override;
  void AddNamedStyle(const std::u16string& name, uint16_t xf) override;
  void SetPaletteColor(int index, uint32_t colour) override;
  void Protect(int sheet) override;
  void SetPasswordVerifier(int sheet, uint16_t verifier) override;
  void RegisterExternSheet(int number, int first, int last) override;
  void SetFirstVisibleTab(uint16_t tab) override;
  void ActivateSheet(int sheet) override;
  void SetDateMode1904(bool on) override;
  void SetCodePage(uint16_t code_page, const xls::TXLSCodePage* decoder) override;
  void SetNumber(int sheet, uint16_t row, uint16_t col, uint16_t xf, double value) override;
  void SetText(int sheet, uint16_t row, uint16_t col, uint16_t xf, std::u16string_view text) override;
  void SetBlank(int sheet, uint16_t row, uint16_t col, uint16_t xf) override;
  void SetBoolean(int sheet, uint16_t row, uint16_t col, uint16_t xf, bool value) override;
  void SetError(int sheet, uint16_t row, uint16_t col, uint16_t xf, uint8_t code) override;
  void SetFormula(int sheet, uint16_t row, uint16_t col, uint16_t xf, const xls::TXLSRecordBody& body,
                  size_t tokens_offset, uint16_t biff_version, const xls::TXLSStoredResult& result) override;
  void SetSharedFormula(int sheet, uint16_t first_row, uint16_t last_row, uint8_t first_col, uint8_t last_col,
                        const xls::TXLSRecordBody& body, size_t tokens_offset,
                        uint16_t biff_version) override;
  void Merge(int sheet, uint16_t first_row, uint16_t last_row, uint16_t first_col,
             uint16_t last_col) override;
  void SetRowInfo(int sheet, uint16_t row, uint16_t height, bool hidden, bool has_format, uint16_t xf,
                  bool custom_height) override;
  void SetColumnInfo(int sheet, uint16_t col, uint16_t width, uint16_t xf, bool hidden) override;
  void SetDefaultRowHeight(int sheet, float points) override;
  void SetDefaultColumnWidth(int sheet, float characters) override;
  void SetHeader(int sheet, const std::u16string& left, const std::u16string& centre,
                 const std::u16string& right) override;
  void SetFooter(int sheet, const std::u16string& left, const std::u16string& centre,
                 const std::u16string& right) override;
  void SetMargin(int sheet, xls::TMargin which, double inches) override;
  void SetPrintFlag(int sheet, xls::TPrintFlag which, bool on) override;
  void SetPageSetup(int sheet, const xls::TXLSSetupValues& setup) override;
  void SetZoom(int sheet, int32_t percent) override;
  void SetWindow(int sheet, bool show_gridlines, bool selected, int32_t first_row,
                 int32_t first_col) override;
  void FreezePanes(int sheet, uint16_t rows, uint16_t cols, uint16_t top_row, uint16_t left_col) override;
  void SplitPanes(int sheet, float x, float y, uint16_t top_row, uint16_t left_col) override;
  void Select(int sheet, int32_t first_row, int32_t first_col, int32_t last_row, int32_t last_col) override;
  void AddHorizontalPageBreak(int sheet, int32_t row) override;
  void AddVerticalPageBreak(int sheet, int32_t col) override;
  void AddComment(int sheet, uint16_t row, uint16_t col, const std::u16string& text) override;
  void AddHyperlink(int sheet, const xls::TXLSRecordBody& body) override;
  void AddHyperlinkTooltip(int sheet, const xls::TXLSRecordBody& body) override;

 private:
  void Log(const std::string& line) { calls.push_back(line); }
};

// Runs the reader over a workbook stream into `target`; the open's result.
int ReadRecords(const Bytes& stream, RecordingTarget& target);

// Shortest text of a double that reads back the same ("8.28", "-1").
std::string Num(double v);
std::string NumF(float v);  // the same at single precision

}  // namespace biff_test
