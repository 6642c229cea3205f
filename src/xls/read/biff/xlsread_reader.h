// TXLSReader: the substream state machine over the record loop, the two
// dispatch tables and the reader's state that the record handlers share.
//
// The reader knows nothing of the model: handlers decode each record and
// pass plain values to an IXLSReadTarget (xlsread_target.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "xls/base/codepage.h"
#include "xls/base/xlslimits.h"
#include "xls/read/biff/xlsread_sst.h"
#include "xls/read/biff/xlsread_stream.h"
#include "xls/read/xlsread_result.h"
#include "xls/read/xlsread_target.h"

namespace xls {

class TXLSReader;

using TXLSBodyHandler = int (*)(TXLSReader& reader, const TXLSRecordBody& body);
using TXLSGroupHandler = int (*)(TXLSReader& reader, const TXLSBlobArray& group);

// One row of a dispatch table: a record id with either a body handler or,
// for records that use their CONTINUE bodies, a group handler.
struct TXLSHandlerEntry {
  uint16_t id;
  TXLSBodyHandler body;
  TXLSGroupHandler group;
};

enum TSubstream : int { ssNone = 0, ssGlobals = 1, ssWorksheet = 2 };

// Where the note-text tracker (handlers::TrackNoteText) stands among the
// drawing records in front of a NOTE.
enum TNoteState : int {
  nsIdle = 0,     // waiting for a drawing record
  nsDrawing = 1,  // after an MSODRAWING: waiting for the OBJ with the object id
  nsObject = 2,   // after that OBJ: waiting for the MSODRAWING opening a text box
  nsTextBox = 3,  // in the text box: the next TXO's first CONTINUE holds the text
};

inline constexpr uint16_t kBiff5 = 0x0500;
inline constexpr uint16_t kBiff8 = 0x0600;
// The most worksheets one file may create, as many as a spreadsheet program
// offers (LibreOffice: 10,000). A sheet costs kilobytes of model and a
// BOUNDSHEET only a dozen bytes, so without a bound a small hostile file
// could ask for millions.
inline constexpr int kMaxWorksheets = 10000;

class TXLSReader final : public IXLSGroupSink {
 public:
  // `target` must outlive the reader.
  explicit TXLSReader(IXLSReadTarget& target) : target(target) {}

  // Runs the record loop over a whole workbook stream and, on success, the
  // settings applied after the last record. Returns the open's result code.
  int ReadStream(const uint8_t* data, size_t size);
  // The same over a stream handed out stretch by stretch (a compound
  // file's stream, read as it goes).
  int ReadStream(IXLSByteSource& source);

  int ProcessGroup(uint16_t id, const TXLSBlobArray& group) override;

  bool Biff8() const { return biff_version >= kBiff8; }
  // The dispatch tables, for the dump tool and tests.
  static const std::vector<TXLSHandlerEntry>& GlobalsTable();
  static const std::vector<TXLSHandlerEntry>& WorksheetTable();

  // --- state shared with the handlers ---
  IXLSReadTarget& target;
  uint16_t biff_version = 0;  // from the workbook-globals BOF: 0, 0x0500, 0x0600
  int substream = ssNone;
  // Depth of substreams opened by a BOF inside a worksheet (an embedded
  // chart); their records are skipped up to the matching EOF.
  int nested_depth = 0;
  bool sheet_exists = false;  // the current worksheet has a sheet to fill

  TXLSSstTable sst_strings;  // string number n at n - 1
  uint32_t sst_read = 0;
  uint32_t sst_total = 0;

  // Where the record being handled begins in the workbook stream, and the
  // stream's size.
  uint64_t record_offset = 0;
  uint64_t stream_size = 0;
  // The sheet list that the BOUNDSHEET records give: the stream offset of
  // each worksheet that got a sheet, in order, and whether the offsets of
  // every sheet (charts and macro sheets too) are consistent: each after
  // its own record, inside the stream, and beyond the one before it.
  std::vector<uint32_t> sheet_offsets;
  bool sheet_list_consistent = true;
  uint64_t last_listed_offset = 0;
  // Why the read stopped, where the result code alone does not say it.
  std::string failure;

  uint16_t active_tab = 0;
  uint16_t first_tab = 0;
  bool frozen_panes = false;
  bool fit_to_page = false;
  uint16_t sheet_number = 0;  // 1-based current worksheet substream
  // The SUPBOOKs read so far, and which of them stands for this workbook
  // (the first with the internal marker; 0 until one is seen): a program
  // may put an add-in's SUPBOOK first.
  uint16_t supbook_count = 0;
  uint16_t own_supbook = 0;
  bool own_supbook_seen = false;
  int font_count = 0;
  int xf_count = 0;

  // The file's CODEPAGE (0 until one is read) and, in a BIFF5/BIFF7 file
  // whose code page is not Windows-1252, the decoder of its 8-bit texts.
  uint16_t code_page = 0;
  std::unique_ptr<TXLSCodePage> code_page_decoder;
  // What 8-bit texts of the file are decoded with: null for Windows-1252.
  const TXLSCodePage* TextCodePage() const { return code_page_decoder.get(); }

  std::unordered_map<uint16_t, std::u16string> note_texts;
  int note_state = nsIdle;
  uint16_t note_object_id = 0;

  // A FORMULA whose result is a text waits for the STRING record that holds
  // the text (SHRFMLA, ARRAY or TABLE may come between); any other record
  // hands it on without a result.
  struct TPendingFormula {
    bool active = false;
    uint16_t row = 0, col = 0, xf = 0;
    std::vector<uint8_t> body;
  };
  TPendingFormula pending_formula;
  // Hands the waiting FORMULA to the target with `result`.
  void FlushPendingFormula(const TXLSStoredResult& result);

 private:
  // ProcessGroup's body: the record loop calls it directly (through the
  // sink below), so that the commonest records of a sheet are handled
  // without a call of their own.
  struct DirectSink;
  int dispatch(uint16_t id, const TXLSBlobArray& group);
  // The same for a record without CONTINUE records (body nullptr when
  // empty).
  int dispatch_record(uint16_t id, const TXLSRecordBody* body);
  // The records that make up nearly all of a sheet, handled inline while
  // a worksheet is filled; rrNotHandled for any other record or state.
  int cell_record(uint16_t id, const TXLSRecordBody& body);
  // Every record but the inline ones; the state those look at changes only
  // here, and is noted again after each record.
  int dispatch_rest(uint16_t id, const TXLSBlobArray& group);
  int dispatch_other(uint16_t id, const TXLSBlobArray& group);
  // A worksheet with a sheet to fill is being read, outside any nested
  // substream and note text: the cell records take the inline road.
  bool cells_inline_ = false;
  // Where the next record begins: the sizes of the records handled so far.
  uint64_t next_offset_ = 0;
  int HandleBof(const TXLSRecordBody& body);
  // False, with `failure` set, when the worksheet BOF just read is not
  // where the consistent sheet list places it.
  bool SheetBeginsWhereListed();
  void ApplyAfterLoopSettings();
};

// The text of the 1-based string number (the empty text when missing).
std::u16string_view SstString(const TXLSReader& reader, uint32_t number);

// The result stored at offset 6 of a FORMULA body. A text result is kText
// with an empty text; the text itself comes in the STRING record after it.
// `text_follows` tells the two apart from a stored empty text.
TXLSStoredResult DecodeStoredResult(const TXLSRecordBody& body, bool& text_follows);

// Decoding helpers the handlers share and tests check directly.
inline double DecodeRk(uint32_t rk) {
  double value;
  if (rk & 2) {
    value = static_cast<double>(static_cast<int32_t>(rk) >> 2);  // signed 30-bit integer
  } else {
    const uint64_t bits = uint64_t{rk & 0xFFFFFFFCu} << 32;  // top 30 bits of a double
    std::memcpy(&value, &bits, sizeof value);
  }
  if (rk & 1) value /= 100;
  return value;
}
// 1/256-character units to characters, single precision.
float ColumnWidthChars(uint16_t w);
struct THeaderSections {
  std::u16string left, centre, right;
};
THeaderSections SplitHeaderSections(std::u16string text);

// Builds the text keys of the format tables from FONT and XF bodies;
// false when the record is too short for its layout. A BIFF5 font name goes
// through `code_page` (Windows-1252 when null).
bool BuildFontKey(const TXLSRecordBody& body, bool biff8, std::u16string& key,
                  const TXLSCodePage* code_page = nullptr);
bool BuildXFKey(const TXLSRecordBody& body, bool biff8, std::u16string& key);

// A hyperlink record's fields: its cell area (0-based), target address,
// location inside the target, display text and tooltip.
struct TXLSHyperlinkFields {
  int32_t first_row = 0, last_row = 0, first_col = 0, last_col = 0;
  std::u16string address, sub_address, description, tooltip;
};
// HLINK: false when the body is too short for what its flags announce.
bool DecodeHyperlink(const TXLSRecordBody& body, TXLSHyperlinkFields& out);
// HLINKTOOLTIP: the area and the tooltip.
bool DecodeHyperlinkTooltip(const TXLSRecordBody& body, TXLSHyperlinkFields& out);

// --- record handlers (xlsread_globals.cpp, xlsread_cells.cpp,
// xlsread_sheet.cpp); each returns rrOk unless its record ends the open ---
namespace handlers {
// globals
int Protect(TXLSReader&, const TXLSRecordBody&);
int Password(TXLSReader&, const TXLSRecordBody&);
int ExternSheet(TXLSReader&, const TXLSRecordBody&);
int SupBook(TXLSReader&, const TXLSRecordBody&);
int ExternName(TXLSReader&, const TXLSRecordBody&);
int Name(TXLSReader&, const TXLSRecordBody&);
int Font(TXLSReader&, const TXLSRecordBody&);
int Window1(TXLSReader&, const TXLSRecordBody&);
int BoundSheet(TXLSReader&, const TXLSRecordBody&);
int Palette(TXLSReader&, const TXLSRecordBody&);
int XF(TXLSReader&, const TXLSRecordBody&);
int Sst(TXLSReader&, const TXLSBlobArray&);
int Style(TXLSReader&, const TXLSRecordBody&);
int Format(TXLSReader&, const TXLSRecordBody&);
int DateMode(TXLSReader&, const TXLSRecordBody&);
int CodePage(TXLSReader&, const TXLSRecordBody&);
// cells, rows, columns (the commonest ones, LABELSST, NUMBER, RK, MULRK and
// ROW, are inline in xlsread_cells.h)
int Formula(TXLSReader&, const TXLSRecordBody&);
int String(TXLSReader&, const TXLSBlobArray&);
int ShrFmla(TXLSReader&, const TXLSRecordBody&);
int Label(TXLSReader&, const TXLSRecordBody&);
int RString(TXLSReader&, const TXLSRecordBody&);
int Blank(TXLSReader&, const TXLSRecordBody&);
int MulBlank(TXLSReader&, const TXLSRecordBody&);
int BoolErr(TXLSReader&, const TXLSRecordBody&);
int MergedCells(TXLSReader&, const TXLSRecordBody&);
int ColInfo(TXLSReader&, const TXLSRecordBody&);
int DefColWidth(TXLSReader&, const TXLSRecordBody&);
int StandardWidth(TXLSReader&, const TXLSRecordBody&);
int DefaultRowHeight(TXLSReader&, const TXLSRecordBody&);
// other worksheet records
int Header(TXLSReader&, const TXLSRecordBody&);
int Footer(TXLSReader&, const TXLSRecordBody&);
int VerticalPageBreaks(TXLSReader&, const TXLSRecordBody&);
int HorizontalPageBreaks(TXLSReader&, const TXLSRecordBody&);
int Note(TXLSReader&, const TXLSRecordBody&);
int Selection(TXLSReader&, const TXLSRecordBody&);
int LeftMargin(TXLSReader&, const TXLSRecordBody&);
int RightMargin(TXLSReader&, const TXLSRecordBody&);
int TopMargin(TXLSReader&, const TXLSRecordBody&);
int BottomMargin(TXLSReader&, const TXLSRecordBody&);
int PrintHeaders(TXLSReader&, const TXLSRecordBody&);
int PrintGridlines(TXLSReader&, const TXLSRecordBody&);
int Pane(TXLSReader&, const TXLSRecordBody&);
int WsBool(TXLSReader&, const TXLSRecordBody&);
int HCenter(TXLSReader&, const TXLSRecordBody&);
int VCenter(TXLSReader&, const TXLSRecordBody&);
int Scl(TXLSReader&, const TXLSRecordBody&);
int Setup(TXLSReader&, const TXLSRecordBody&);
int Window2(TXLSReader&, const TXLSRecordBody&);
int HLink(TXLSReader&, const TXLSBlobArray&);
int HLinkTooltip(TXLSReader&, const TXLSRecordBody&);
// The note-text tracker: sees every non-empty worksheet record (BIFF8).
void TrackNoteText(TXLSReader&, uint16_t id, const TXLSBlobArray& group);
}  // namespace handlers

}  // namespace xls
