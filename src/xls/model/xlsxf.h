// The workbook's format tables: cell formats (XFs), the styles they inherit
// from, number formats and fonts.
//
// Every XF and every font is one text key that spells out all its
// attributes as fixed-width upper-case hexadecimal fields, so two formats
// are the same exactly when their keys are equal. Attributes are read by
// cutting fields out of the key (with inheritance from the XF's parent
// style), and changed by building the key of the changed format and
// finding or appending the entry with that key: entries are never edited
// in place and are shared by every cell, row and column that uses them.
//
// XF key, 43 characters (1-based positions):
//   1-4 font position     5-8 number-format id   9 locked/hidden/style bits
//   10-13 parent style    14-15 alignment byte    16-17 rotation
//   18-19 indent byte     20-27 border word 1     28-35 border word 2
//   36-37 fill pattern    38-41 pattern colours   42-43 used-attribute flags
// Font key: height(4) colour(4) bold italic strikeout outline shadow (1
// each) underline(2) subscript(1) superscript(1) family(2) charset(2), then
// the name.
//
// An XF index without an entry (a cell naming an XF the file does not
// define, or XF 15 in a file with fewer than 16 XF records) reads as XF 15,
// and where there is no XF 15 either, as the built-in default cell format
// (General, general alignment), so such cells stay readable.
//
// Reads that meet a malformed key (a field cut beyond its end, or text that
// is not hexadecimal) throw XLSError. The keys this library builds are
// always well-formed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xls/base/xlslist.h"

namespace xls::numfmt {
class TNumberFormat;
}

namespace xls {

// ---------------------------------------------------------------------------
// Styles: named or built-in styles and the XF each one stands for.

class TXLSStyleEntry : public TXLSObjEntry {
 public:
  TXLSStyleEntry(std::u16string key, int32_t xf) : TXLSObjEntry(std::move(key)), XFIndex(xf) {}
  int32_t XFIndex;
};

class TXLSStyles : public TXLSObjList {
 public:
  TXLSStyles();  // positions count from 0

  // Built-in style `number` (0 Normal, 3 Comma, 4 Currency, 5 Percent,
  // 6 Comma [0], 7 Currency [0]) under the key of the number as two hex
  // digits; a named style under "XX" + name. A key already present keeps its
  // position and takes the new XF; otherwise the style is appended.
  void AddBuiltIn(int32_t number, int32_t xf);
  void AddNamed(std::u16string_view name, int32_t xf);
  // The XF of the style at position p; 0 when there is none.
  int32_t XFOfPosition(int32_t position) const noexcept;

  // Any entry; a key already present keeps its position.
  int32_t Add(std::unique_ptr<TXLSObjEntry> entry);
  void Clear();
  // Bumped by every change; the XF list's read cache checks it.
  uint64_t Generation() const noexcept { return generation_; }

 private:
  uint64_t generation_ = 0;
};

// ---------------------------------------------------------------------------
// Number formats: the workbook's own texts by id over the built-in table.

class TXLSNumFormatList : public TXLSStringList {
 public:
  // Ids from 164 up belong to texts added by content.
  static constexpr int32_t kFirstOwnId = 164;

  TXLSNumFormatList();  // the built-in table; own ids start at 164

  // The workbook's own text under id when it is not empty, else the
  // built-in text for ids below 164 (empty for ids without one), else empty.
  const std::u16string& Get(int32_t id) const noexcept;
  // The id of this text: an own id that holds it, else a built-in id, else
  // it is appended under the next own id (164 and up).
  int32_t Add(std::u16string_view text);
  // The workbook's own text under id (a FORMAT record, or a text added by
  // content); empty when it holds none.
  const std::u16string& OwnText(int32_t id) const noexcept { return TXLSStringList::Get(id); }
  // Replaces whatever the workbook held under id (FORMAT records).
  void SetAt(int32_t id, std::u16string_view text);
  void SetCount(int32_t count);

  const TXLSStringList& BuiltIns() const noexcept { return built_ins_; }
  uint64_t Generation() const noexcept { return generation_; }

 private:
  TXLSStringList built_ins_;
  uint64_t generation_ = 0;
};

// ---------------------------------------------------------------------------
// Fonts

// The attributes of one font key.
struct TXLSFontInfo {
  double Size = 0;         // points (height in twips / 20)
  int32_t ColorIndex = 0;  // 7FFF (automatic) reads as -4105
  bool Bold = false;
  bool Italic = false;
  bool Strikeout = false;
  bool Outline = false;
  bool Shadow = false;
  int32_t Underline = 0;
  bool Subscript = false;
  bool Superscript = false;
  int32_t Family = 0;
  int32_t Charset = 0;
  std::u16string Name;
};

// The fixed-width fields of a font key, for attribute changes.
enum class TXLSFontField {
  Height,  // twips
  ColorIndex,
  Bold,
  Italic,
  Strikeout,
  Outline,
  Shadow,
  Underline,
  Subscript,
  Superscript,
  Family,
  Charset,
};

class TXLSFontList : public TXLSKeyList {
 public:
  // A 10-point regular "Arial", colour 0: the key of every position without
  // an entry.
  static const std::u16string& ArialKey();

  TXLSFontList();  // positions from 0, the first 4 never use-counted

  // The attributes of the font at `position` (its key, or the default key).
  TXLSFontInfo Read(int32_t position) const;

  // The key of `key` with one field set to `value` (bold, italic ... take 0
  // or 1) or with another name.
  static std::u16string WithField(std::u16string_view key, TXLSFontField field, int32_t value);
  static std::u16string WithName(std::u16string_view key, std::u16string_view name);
};

// ---------------------------------------------------------------------------
// Cell formats

// Attribute groups of an XF key and their used-attribute bits, the unit of
// inheritance from the parent style.
enum class TXLSXFGroup : uint8_t {
  NumberFormat = 1,  // positions 5-8
  Font = 2,          // 1-4
  Alignment = 4,     // 14-19: alignment byte, rotation, indent byte
  Borders = 8,       // 20-35
  Fill = 16,         // 36-41
};

// Border edges for the border reads.
enum TXLSBorderEdge : int32_t {
  bdLeft = 1,
  bdRight = 2,
  bdTop = 4,
  bdBottom = 8,
};

class TXLSXFList : public TXLSKeyList {
 public:
  // XF 0 (the Normal style), XFs 1..14 (the other built-in style XFs) and
  // XF 15 (the default cell format) of a new workbook.
  static constexpr std::u16string_view kNormalStyleKey = u"000000001FFFF20000000000000000000000020C000";
  static constexpr std::u16string_view kStyleKey = u"000000001FFFF20000000000000000000000020C0F4";
  static constexpr std::u16string_view kDefaultCellKey = u"000000001000020000000000000000000000020C000";
  static constexpr int32_t kDefaultCellXF = 15;

  // The tables of a new workbook, filled by Defaults.
  TXLSXFList();
  ~TXLSXFList() override;

  // The contents of a new workbook: the built-in styles, the own currency
  // formats 5..8, fonts 0..3 and XFs 0..15. Called by the constructor;
  // calling it again changes nothing.
  void Defaults();
  // Before a file is read: every table empty (number formats back to the
  // built-in table alone), so the reader can store the file's fonts, XFs,
  // formats and styles at their positions.
  void Reset();

  // Keys change only through these (they keep the read cache right).
  void SetAt(int32_t index, std::u16string_view key);
  int32_t Replace(int32_t old_index, std::u16string_view key);
  void Clear();

  TXLSStyles& Styles() noexcept { return *styles_; }
  const TXLSStyles& Styles() const noexcept { return *styles_; }
  TXLSNumFormatList& NumFormats() noexcept { return *num_formats_; }
  const TXLSNumFormatList& NumFormats() const noexcept { return *num_formats_; }
  TXLSFontList& Fonts() noexcept { return *fonts_; }
  const TXLSFontList& Fonts() const noexcept { return *fonts_; }

  // --- reads (index 0 or below means XF 15), with inheritance ---
  int32_t NumberFormatOf(int32_t xf) const;
  int32_t FontOf(int32_t xf) const;
  std::u16string AlignmentOf(int32_t xf) const;  // 6 characters
  std::u16string BordersOf(int32_t xf) const;    // 16 characters
  std::u16string FillOf(int32_t xf) const;       // 6 characters

  int32_t HorizontalCode(int32_t xf) const {  // 0..7
    if (xf > 0 && static_cast<size_t>(xf) < cache_.size() && cache_is_current()) {
      const int8_t known = cache_[static_cast<size_t>(xf)].horizontal;
      if (known >= 0) return known;
    }
    return horizontal_code(xf);
  }
  int32_t VerticalCode(int32_t xf) const;  // 0..7
  bool WrapText(int32_t xf) const;
  int32_t Rotation(int32_t xf) const;

  // Whether the XF's number format text holds "DD", "MM", "YY", "HH" or
  // "SS" in any letter case, anywhere (also inside quoted literals); a
  // format without text is not a date format.
  bool IsDateFormat(int32_t xf) const {
    const int known = KnownDateFormat(xf);
    return known >= 0 ? known != 0 : is_date_format(xf);
  }
  // IsDateFormat's cached answer, 1 or 0, without working it out: -1 when
  // there is none. Every cell read asks, and most find one.
  int KnownDateFormat(int32_t xf) const noexcept {
    if (xf > 0 && static_cast<size_t>(xf) < cache_.size() && cache_is_current())
      return cache_[static_cast<size_t>(xf)].is_date;
    return -1;
  }
  // The text of the XF's number format; empty for an id without text.
  const std::u16string& NumberFormatText(int32_t xf) const;
  // The compiled number format of format id `id`, as cells show their values:
  // the workbook's own text under the id, else the built-in format with its
  // en-US text, else General (an id without text). Compiled once per id and
  // kept until the format texts change; never null.
  const numfmt::TNumberFormat& CompiledFormat(int32_t id) const;

  TXLSFontInfo FontInfo(int32_t xf) const;

  // Line-style constant, weight constant and colour index of one edge.
  int32_t BorderLineStyle(int32_t xf, int32_t edge) const;
  int32_t BorderWeight(int32_t xf, int32_t edge) const;
  int32_t BorderColorIndex(int32_t xf, int32_t edge) const;

  // The key attribute reads use for an index: its own key, else XF 15's,
  // else the built-in default cell format.
  const std::u16string& ReadKey(int32_t xf) const;

  // --- attribute changes ---
  // Each returns the index of the XF whose key is xf's key with the
  // attribute changed (and the group marked as used), appending it when no
  // XF has that key. When `own` is set, xf was the cell's own format and its
  // use moves to the result. xf 0 means XF 15.
  int32_t ChangeGroup(int32_t xf, bool own, TXLSXFGroup group, std::u16string_view field);
  int32_t ChangeNumberFormat(int32_t xf, bool own, int32_t format_id);
  // Alignment changes start from the alignment the XF shows (inherited or
  // its own), so the other alignment attributes stay what they read.
  int32_t ChangeHorizontalCode(int32_t xf, bool own, int32_t code);
  int32_t ChangeVerticalCode(int32_t xf, bool own, int32_t code);
  int32_t ChangeWrapText(int32_t xf, bool own, bool wrap);
  int32_t ChangeRotation(int32_t xf, bool own, int32_t rotation);
  // A font change finds or appends the changed font key in Fonts (moving
  // one use from the XF's font) and then points the XF at that font.
  int32_t ChangeFont(int32_t xf, bool own, TXLSFontField field, int32_t value);
  int32_t ChangeFontName(int32_t xf, bool own, std::u16string_view name);

 private:
  struct Group {
    int first;  // 1-based key position
    int width;
    uint32_t bit;
  };
  static Group group_of(TXLSXFGroup g);

  // The field of a group for xf, inherited from the parent style when xf
  // does not use its own.
  std::u16string_view inherited(int32_t xf, Group g) const;
  int32_t change_font_key(int32_t xf, bool own, std::u16string font_key);

  // Read cache of the date test and the alignment codes, per XF index;
  // valid while no table it depends on has changed.
  struct Summary {
    int8_t is_date = -1;  // -1 unknown
    int8_t horizontal = -1;
    int8_t vertical = -1;
  };
  Summary& summary(int32_t xf) const;
  bool cache_is_current() const noexcept {
    return cache_generation_ == generation_ && cache_styles_ == styles_->Generation() &&
           cache_formats_ == num_formats_->Generation();
  }
  bool is_date_format(int32_t xf) const;
  int32_t horizontal_code(int32_t xf) const;
  void invalidate() noexcept { ++generation_; }

  std::unique_ptr<TXLSStyles> styles_;
  std::unique_ptr<TXLSNumFormatList> num_formats_;
  std::unique_ptr<TXLSFontList> fonts_;

  uint64_t generation_ = 0;
  mutable uint64_t cache_generation_ = ~uint64_t{0};
  mutable uint64_t cache_styles_ = 0;
  mutable uint64_t cache_formats_ = 0;
  mutable std::vector<Summary> cache_;  // by XF index
  mutable Summary fallback_;            // indexes without an entry

  // CompiledFormat's cache, by format id: a workbook uses a handful of
  // formats over many cells, and compiling is the dear part of showing one.
  // Valid while the number-format list it was made from is unchanged.
  mutable std::unordered_map<int32_t, std::shared_ptr<const numfmt::TNumberFormat>> compiled_;
  mutable const TXLSNumFormatList* compiled_list_ = nullptr;
  mutable uint64_t compiled_generation_ = 0;
};

// Constant of a 4-bit border line-style code: 1 continuous, -4115 dash,
// -4118 dot, -4119 double, 4 dash dot, 5 dash dot dot, 13 slant dash dot,
// -4142 none.
int32_t BorderLineStyleOfCode(uint32_t code);
// Weight constant of the same code: -4138 medium, 4 thick, 1 hairline,
// 2 thin.
int32_t BorderWeightOfCode(uint32_t code);
// A key colour index as the border reads give it: 0 none (-4142), 64
// automatic (-4105), 1..7 unchanged, 8 and above minus 7.
int32_t BorderColorOfIndex(uint32_t index);

// Strict hexadecimal conversion of a key field: throws XLSError for empty
// text or a character that is not a hex digit.
uint32_t HexFieldValue(std::u16string_view field);
// `value` as `width` upper-case hex digits (the low digits when it is wider).
std::u16string HexDigits(uint32_t value, int width);

}  // namespace xls
