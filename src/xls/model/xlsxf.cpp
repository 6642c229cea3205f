/*
 * Holds the formats of a workbook as text keys whose fields sit at fixed 1-based positions, mostly
 * as hex digits. A cell format (XF) key names its font and number format by id and its parent by
 * style position, and flags tell which attribute groups it sets itself. Readers go through
 * inherited, which picks between the XF's own field and its parent's, and then decode the digits.
 * Changes start from the effective value, write a new field into a copy of the key and hand that
 * to Replace. Cached answers are tied to generation counters of the lists they depend on.
 */
#include "xls/model/xlsxf.h"

#include <algorithm>
#include <array>

#include "xls/base/text.h"
#include "xls/base/xlserror.h"
#include "xls/numfmt/numfmt.h"

namespace xls {

namespace {

// Get returns a reference, so the empty answer needs an object that outlives the call.
const std::u16string kEmpty;

// The `width` characters of `key` from 1-based `first`; shorter (or empty)
// where the key ends first.
std::u16string_view cut(std::u16string_view key, int first, int width) {
  const size_t from = static_cast<size_t>(first - 1);
  if (from >= key.size()) return {};
  return key.substr(from, static_cast<size_t>(width));
}

// A field wholly beyond the key's end is empty and makes HexFieldValue throw, while one cut short
// is read from the digits left: "00C" gives 12.
uint32_t hex_at(std::u16string_view key, int first, int width) {
  return HexFieldValue(cut(key, first, width));
}

// Used-attribute flags, positions 42-43.
uint32_t used_flags(std::u16string_view key) { return hex_at(key, 42, 2); }

// Writes `field` over `key` from 1-based `first`, growing the key with
// zeros when it is too short to hold it.
void put(std::u16string& key, int first, std::u16string_view field) {
  // With key "AB", first 5 and field "1F" the result is "AB001F". Here first must be at least 1,
  // since 0 would wrap to a huge offset.
  const size_t from = static_cast<size_t>(first - 1);
  if (key.size() < from + field.size()) key.resize(from + field.size(), u'0');
  key.replace(from, field.size(), field);
}

// Built-in number formats by id; ids not listed have no built-in text.
struct BuiltInFormat {
  int32_t id;
  const char16_t* text;
};
constexpr BuiltInFormat kBuiltInFormats[] = {
    {0, u"General"},
    {1, u"0"},
    {2, u"0.00"},
    {3, u"#,##0"},
    {4, u"#,##0.00"},
    {5, u"\"$\"#,##0_);(\"$\"#,##0)"},
    {6, u"\"$\"#,##0_);[Red](\"$\"#,##0)"},
    {7, u"\"$\"#,##0.00_);(\"$\"#,##0.00)"},
    {8, u"\"$\"#,##0.00_);[Red](\"$\"#,##0.00)"},
    {9, u"0%"},
    {10, u"0.00%"},
    {11, u"0.00E+00"},
    {12, u"# ?/?"},
    {13, u"# ?\?/?\?"},
    {14, u"M/D/YY"},
    {15, u"D-MM-YY"},
    {16, u"D-MMM"},
    {17, u"MMM-YY"},
    {18, u"h:mm AM/PM"},
    {19, u"h:mm:ss AM/PM"},
    {20, u"h:mm"},
    {21, u"h:mm:ss"},
    {22, u"M/D/YY h:mm"},
    {37, u"_(#,##0_);(#,##0)"},
    {38, u"_(#,##0_);[Red](#,##0)"},
    {39, u"_(#,##0.00_);(#,##0.00)"},
    {40, u"_(#,##0.00_);[Red](#,##0.00)"},
    {41, u"_(\"$\"* #,##0_);_(\"$\"* (#,##0);_(\"$\"* \"-\"_);_(@_)"},
    {42, u"_(\"$\"* #,##0_);_(\"$\"* (#,##0);_(\"$\"* \"-\"_);_(@_)"},
    {43, u"_(\"$\"* #,##0.00_);_(\"$\"* (#,##0.00);_(\"$\"* \"-\"?\?_);_(@_)"},
    {44, u"_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"?\?_);_(@_)"},
    {45, u"mm:ss"},
    {46, u"[h]:mm:ss"},
    {47, u"mm:ss.0"},
    {48, u"##0.0E+0"},
    {49, u"@"},
};

// The currency formats a new workbook holds as its own texts under 5..8;
// they hide the built-in texts of those ids.
constexpr BuiltInFormat kDefaultOwnFormats[] = {
    {5, u"(\"$\"#,##0_);(\"$\"#,##0)"},
    {6, u"(\"$\"#,##0_);[Red](\"$\"#,##0)"},
    {7, u"(\"$\"#,##0.00_);(\"$\"#,##0.00)"},
    {8, u"(\"$\"#,##0.00_);[Red](\"$\"#,##0.00)"},
};

// The key of an XF index without an entry in a fresh list: not an XF key
// (31 digits and a name), kept for what it reports through Key().
const std::u16string kXFListDefaultKey = u"000000000005" + std::u16string(19, u'0') + u"Arial";

// Font key field positions (1-based) and widths.
struct FontFieldPos {
  int first;
  int width;
};
// TXLSFontList::Read spells out the same positions by number, so a field that moves has to change
// in both places.
FontFieldPos font_field_pos(TXLSFontField f) {
  switch (f) {
    case TXLSFontField::Height:
      return {1, 4};
    case TXLSFontField::ColorIndex:
      return {5, 4};
    case TXLSFontField::Bold:
      return {9, 1};
    case TXLSFontField::Italic:
      return {10, 1};
    case TXLSFontField::Strikeout:
      return {11, 1};
    case TXLSFontField::Outline:
      return {12, 1};
    case TXLSFontField::Shadow:
      return {13, 1};
    case TXLSFontField::Underline:
      return {14, 2};
    case TXLSFontField::Subscript:
      return {16, 1};
    case TXLSFontField::Superscript:
      return {17, 1};
    case TXLSFontField::Family:
      return {18, 2};
    case TXLSFontField::Charset:
      return {20, 2};
  }
  // Reached only by a value outside the enumerators, which is treated as the height.
  return {1, 4};
}
// The name follows the two charset digits and runs to the end of the key, so it needs no length.
constexpr int kFontNameFirst = 22;

bool digit_is_one(std::u16string_view key, int first) { return cut(key, first, 1) == u"1"; }

// A date format holds a doubled day, month, year, hour or second letter.
bool text_is_date_format(const std::u16string& text) {
  // This is a plain substring test on the upper-cased text: "h:mm" passes through MM, while "0.00"
  // and "General" do not.
  const std::string upper = AsciiUpper(WideToAnsi(text));
  for (const char* pair : {"DD", "MM", "YY", "HH", "SS"})
    if (upper.find(pair) != std::string::npos) return true;
  return false;
}

}  // namespace

// ----------------------------------------------------------- hex fields

uint32_t HexFieldValue(std::u16string_view field) {
  // The lambda throws, but its declared return type lets the checks below write return fail().
  auto fail = [&]() -> uint32_t {
    throw XLSError("'" + WideToUtf8(field) + "' is not a valid integer value");
  };
  // Eight hex digits fill 32 bits exactly, so the shifts below cannot lose a digit.
  if (field.empty() || field.size() > 8) return fail();
  uint32_t v = 0;
  for (char16_t c : field) {
    uint32_t d;
    if (c >= u'0' && c <= u'9') {
      d = static_cast<uint32_t>(c - u'0');
    } else if (c >= u'A' && c <= u'F') {
      d = static_cast<uint32_t>(c - u'A' + 10);
    } else if (c >= u'a' && c <= u'f') {
      d = static_cast<uint32_t>(c - u'a' + 10);
    } else {
      return fail();
    }
    // Each digit moves the earlier ones up four bits: "C8" gives 12, then 12 * 16 + 8 = 200.
    v = (v << 4) | d;
  }
  return v;
}

// The result has exactly width digits, so the fields after it keep their positions. Higher digits
// that do not fit are dropped: 0x1234 with width 2 gives "34".
std::u16string HexDigits(uint32_t value, int width) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string out(static_cast<size_t>(width), u'0');
  for (int i = width - 1; i >= 0; --i) {
    out[static_cast<size_t>(i)] = kDigits[value & 0xF];
    value >>= 4;
  }
  return out;
}

// ----------------------------------------------------------- border codes

int32_t BorderLineStyleOfCode(uint32_t code) {
  // Several codes share one line style, and BorderWeightOfCode tells them apart: 1, 2, 5 and 7 all
  // give 1 here, but weights 2, -4138, 4 and 1. Code 0 and codes above 13 take the default.
  switch (code) {
    case 1:
    case 2:
    case 5:
    case 7:
      return 1;
    case 3:
    case 8:
      return -4115;
    case 4:
      return -4118;
    case 6:
      return -4119;
    case 9:
    case 10:
      return 4;
    case 11:
    case 12:
      return 5;
    case 13:
      return 13;
    default:
      return -4142;
  }
}

int32_t BorderWeightOfCode(uint32_t code) {
  switch (code) {
    case 2:
    case 8:
    case 10:
    case 12:
    case 13:
      return -4138;
    case 5:
    case 6:
      return 4;
    case 7:
      return 1;
    default:
      return 2;
  }
}

// Indexes 1 to 7 pass unchanged and those from 8 on are lowered by 7, so 8 gives 1 and 63 gives
// 56. Both 1 and 8 therefore give the same result, and the mapping cannot be reversed.
int32_t BorderColorOfIndex(uint32_t index) {
  if (index == 0) return -4142;
  if (index == 64) return -4105;
  if (index <= 7) return static_cast<int32_t>(index);
  return static_cast<int32_t>(index) - 7;
}

// ----------------------------------------------------------------- styles

TXLSStyles::TXLSStyles() { SetBaseIndex(0); }

int32_t TXLSStyles::Add(std::unique_ptr<TXLSObjEntry> entry) {
  // TXLSXFList::summary records this counter, because a new style can change where a parent field
  // leads.
  ++generation_;
  return TXLSObjList::Add(std::move(entry));
}

// The two hex digits put number 3 in as "03". AddNamed's prefix "XX" is not hex, so a named style
// cannot look like a built-in one.
void TXLSStyles::AddBuiltIn(int32_t number, int32_t xf) {
  Add(std::make_unique<TXLSStyleEntry>(HexDigits(static_cast<uint32_t>(number), 2), xf));
}

void TXLSStyles::AddNamed(std::u16string_view name, int32_t xf) {
  Add(std::make_unique<TXLSStyleEntry>(u"XX" + std::u16string(name), xf));
}

int32_t TXLSStyles::XFOfPosition(int32_t position) const noexcept {
  // The cast yields null for a missing entry as well as for one of another type, and both answer
  // XF 0.
  const auto* style = dynamic_cast<const TXLSStyleEntry*>(Get(position));
  return style != nullptr ? style->XFIndex : 0;
}

void TXLSStyles::Clear() {
  TXLSObjList::Clear();
  // The counter moves on instead of restarting, so a cache filled before the clear sees a
  // different number.
  ++generation_;
}

// --------------------------------------------------------- number formats

TXLSNumFormatList::TXLSNumFormatList() {
  // In id order, so that the text shared by 41 and 42 maps to 42.
  for (const BuiltInFormat& f : kBuiltInFormats) built_ins_.SetAt(f.id, f.text);
  // These ids belong to the built-in range; while their own text is empty, Get answers from
  // built_ins_.
  TXLSStringList::SetCount(kFirstOwnId);
}

void TXLSNumFormatList::SetCount(int32_t count) {
  TXLSStringList::SetCount(count);
  ++generation_;
}

const std::u16string& TXLSNumFormatList::Get(int32_t id) const noexcept {
  // An own text hides the built-in one. After Defaults, id 5 gives the workbook's own currency
  // text, while id 2 still gives "0.00". Ids in a gap of the table, such as 30, give an empty
  // text.
  const std::u16string& own = TXLSStringList::Get(id);
  if (!own.empty()) return own;
  if (id >= 0 && id < kFirstOwnId) return built_ins_.Get(id);
  return kEmpty;
}

int32_t TXLSNumFormatList::Add(std::u16string_view text) {
  // A known text returns its present id and leaves the generation alone, since no id changes its
  // meaning. Own texts are searched before built-in ones.
  if (TXLSStringList::Contains(text)) return TXLSStringList::IndexOf(text);
  if (built_ins_.Contains(text)) return built_ins_.IndexOf(text);
  ++generation_;
  return TXLSStringList::Add(text);
}

void TXLSNumFormatList::SetAt(int32_t id, std::u16string_view text) {
  TXLSStringList::SetAt(id, text);
  ++generation_;
}

// ------------------------------------------------------------------ fonts

const std::u16string& TXLSFontList::ArialKey() {
  // The 4 height digits and 17 zeros make up the 21 positions before the name. 00C8 is 200
  // twentieths, a size of 10.
  static const std::u16string key = u"00C8" + std::u16string(17, u'0') + u"Arial";
  return key;
}

TXLSFontList::TXLSFontList() {
  SetBaseIndex(0);
  SetFixedCount(4);
  SetDefaultKey(ArialKey());
}

TXLSFontInfo TXLSFontList::Read(int32_t position) const {
  const std::u16string& key = Key(position);
  TXLSFontInfo info;
  // Height is kept in twentieths, so 00F0 (240) reads as 12. A key too short to hold any digit of
  // a numeric field throws here, whereas a missing flag reads as false.
  info.Size = hex_at(key, 1, 4) / 20.0;
  const uint32_t colour = hex_at(key, 5, 4);
  info.ColorIndex = colour == 0x7FFF ? -4105 : static_cast<int32_t>(colour);
  info.Bold = digit_is_one(key, 9);
  info.Italic = digit_is_one(key, 10);
  info.Strikeout = digit_is_one(key, 11);
  info.Outline = digit_is_one(key, 12);
  info.Shadow = digit_is_one(key, 13);
  info.Underline = static_cast<int32_t>(hex_at(key, 14, 2));
  info.Subscript = digit_is_one(key, 16);
  info.Superscript = digit_is_one(key, 17);
  info.Family = static_cast<int32_t>(hex_at(key, 18, 2));
  info.Charset = static_cast<int32_t>(hex_at(key, 20, 2));
  // substr throws when its start lies beyond the end, so a key that stops before the name leaves
  // Name empty.
  if (key.size() >= kFontNameFirst) info.Name = key.substr(kFontNameFirst - 1);
  return info;
}

// The value is written in the key's raw units: height 240 becomes "00F0". One-digit flags must be
// passed as 0 or 1, because only the low hex digit is kept and Read accepts nothing but "1" as
// true.
std::u16string TXLSFontList::WithField(std::u16string_view key, TXLSFontField field, int32_t value) {
  const FontFieldPos pos = font_field_pos(field);
  std::u16string out(key);
  put(out, pos.first, HexDigits(static_cast<uint32_t>(value), pos.width));
  return out;
}

std::u16string TXLSFontList::WithName(std::u16string_view key, std::u16string_view name) {
  // Cutting at the last digit position removes the old name whole, whatever its length, and
  // padding a short key keeps the new name at position 22.
  std::u16string out(key.substr(0, std::min<size_t>(key.size(), kFontNameFirst - 1)));
  out.resize(kFontNameFirst - 1, u'0');
  out += name;
  return out;
}

// ---------------------------------------------------------- cell formats

TXLSXFList::TXLSXFList()
    : styles_(std::make_unique<TXLSStyles>()),
      num_formats_(std::make_unique<TXLSNumFormatList>()),
      fonts_(std::make_unique<TXLSFontList>()) {
  SetBaseIndex(0);
  SetFixedCount(16);
  SetDefaultKey(kXFListDefaultKey);
  // Defaults fills the three lists as well as this one, so it needs them created and the base
  // index set.
  Defaults();
}

TXLSXFList::~TXLSXFList() = default;

void TXLSXFList::Defaults() {
  // inherited looks a parent up by its position in this list, so the order of these calls is data:
  // reordering them changes which XF a stored parent field leads to.
  styles_->AddBuiltIn(3, 10);
  styles_->AddBuiltIn(4, 12);
  styles_->AddBuiltIn(6, 11);
  styles_->AddBuiltIn(7, 13);
  styles_->AddBuiltIn(5, 14);
  styles_->AddBuiltIn(0, 0);

  for (const BuiltInFormat& f : kDefaultOwnFormats) num_formats_->SetAt(f.id, f.text);

  // Downwards, so that the font hash ends up mapping the default key to 0.
  for (int32_t i = 3; i >= 0; --i) fonts_->SetAt(i, TXLSFontList::ArialKey());

  // XF 0 serves as the parent of keys whose parent field is 0.
  SetAt(0, kNormalStyleKey);
  for (int32_t i = 1; i <= 14; ++i) SetAt(i, kStyleKey);
  // ReadKey and the Change methods use this entry for an index of 0 or below, so it has to be
  // present for plain cells to have a format.
  SetAt(kDefaultCellXF, kDefaultCellKey);
}

// Leaves the lists empty and does not call Defaults. The own texts under 5 to 8 go too, so those
// ids show their built-in texts until new ones are set.
void TXLSXFList::Reset() {
  Clear();
  styles_->Clear();
  num_formats_ = std::make_unique<TXLSNumFormatList>();
  fonts_->Clear();
  // The new format list counts its generation from the start and could match the number summary
  // recorded, so the cache cannot rely on that number alone.
  invalidate();
}

void TXLSXFList::SetAt(int32_t index, std::u16string_view key) {
  TXLSKeyList::SetAt(index, key);
  // Other XFs may inherit from the one just set, so clearing only its own cached summary would not
  // be enough.
  invalidate();
}

int32_t TXLSXFList::Replace(int32_t old_index, std::u16string_view key) {
  const int32_t before = Count();
  const int32_t index = TXLSKeyList::Replace(old_index, key);
  if (Count() != before) invalidate();
  return index;
}

void TXLSXFList::Clear() {
  TXLSKeyList::Clear();
  invalidate();
}

const numfmt::TNumberFormat& TXLSXFList::CompiledFormat(int32_t id) const {
  // Reset makes a new list whose generation starts again, so the list itself
  // is part of what the cache was made from.
  if (compiled_list_ != num_formats_.get() || compiled_generation_ != num_formats_->Generation()) {
    // This ends the life of formats only the cache held, so a reference returned earlier should
    // not be kept across a change to the number formats.
    compiled_.clear();
    compiled_list_ = num_formats_.get();
    compiled_generation_ = num_formats_->Generation();
  }
  std::shared_ptr<const numfmt::TNumberFormat>& slot = compiled_[id];
  if (!slot) {
    // The model's own table of built-in texts keeps their old spellings;
    // the engine knows each built-in id by the text it shows in en-US.
    const std::u16string& own = num_formats_->OwnText(id);
    // Three steps, each tried only when the one before gave nothing: the workbook's own text, the
    // engine's built-in of that id, then built-in 0. A negative id goes straight to the last, and
    // the outcome is cached under the id asked for.
    if (!own.empty()) slot = numfmt::TNumberFormat::Compile(own);
    if (!slot && id >= 0 && id < TXLSNumFormatList::kFirstOwnId) slot = numfmt::TNumberFormat::BuiltIn(id);
    if (!slot) slot = numfmt::TNumberFormat::BuiltIn(0);
  }
  return *slot;
}

const std::u16string& TXLSXFList::ReadKey(int32_t xf) const {
  // XF 0 cannot be read through here, since 0 stands for the default cell format; inherited
  // fetches it with EntryAt instead.
  if (xf <= 0) xf = kDefaultCellXF;
  if (const TXLSKeyEntry* e = EntryAt(xf)) return e->Key;
  if (const TXLSKeyEntry* e = EntryAt(kDefaultCellXF)) return e->Key;
  // Used when the list holds no default cell entry, as after Reset. It is static because a
  // reference to it is returned.
  static const std::u16string built_in(kDefaultCellKey);
  return built_in;
}

// Gives first position, width and used flag of a group. Alignment (14 to 19), borders (20 to 35)
// and fill (36 to 41) adjoin, with the flags right behind at 42, so widening one would overwrite
// the next.
TXLSXFList::Group TXLSXFList::group_of(TXLSXFGroup g) {
  switch (g) {
    case TXLSXFGroup::NumberFormat:
      return {5, 4, 1};
    case TXLSXFGroup::Font:
      return {1, 4, 2};
    case TXLSXFGroup::Alignment:
      return {14, 6, 4};
    case TXLSXFGroup::Borders:
      return {20, 16, 8};
    case TXLSXFGroup::Fill:
      return {36, 6, 16};
  }
  return {5, 4, 1};
}

std::u16string_view TXLSXFList::inherited(int32_t xf, Group g) const {
  const std::u16string& key = ReadKey(xf);
  const std::u16string_view own = cut(key, g.first, g.width);
  // A set flag means this XF decides the group itself. The view points into the stored key, so it
  // must be used or copied before the list changes.
  if ((used_flags(key) & g.bit) != 0) return own;

  // The parent field serves directly as a position in the style list; 0
  // names XF 0 itself.
  const uint32_t parent = hex_at(key, 10, 4);
  // Only one level is followed; the parent's own parent field is not looked at.
  const int32_t parent_xf = parent != 0 ? styles_->XFOfPosition(static_cast<int32_t>(parent)) : 0;
  const TXLSKeyEntry* entry = EntryAt(parent_xf);
  const std::u16string& parent_key = entry != nullptr ? entry->Key : ReadKey(kDefaultCellXF);
  // The flag reads the other way round in the parent: clear means its value applies, set means the
  // child's own field is used. With cell flags 00 and parent flags 01, the number format comes
  // from the cell and the other four groups from the parent.
  if ((used_flags(parent_key) & g.bit) == 0) return cut(parent_key, g.first, g.width);
  return own;
}

// The field "000E" gives id 14.
int32_t TXLSXFList::NumberFormatOf(int32_t xf) const {
  return static_cast<int32_t>(HexFieldValue(inherited(xf, group_of(TXLSXFGroup::NumberFormat))));
}

int32_t TXLSXFList::FontOf(int32_t xf) const {
  return static_cast<int32_t>(HexFieldValue(inherited(xf, group_of(TXLSXFGroup::Font))));
}

std::u16string TXLSXFList::AlignmentOf(int32_t xf) const {
  // A copy is returned because the Change methods edit it and then alter the list that the view
  // points into.
  return std::u16string(inherited(xf, group_of(TXLSXFGroup::Alignment)));
}

std::u16string TXLSXFList::BordersOf(int32_t xf) const {
  return std::u16string(inherited(xf, group_of(TXLSXFGroup::Borders)));
}

std::u16string TXLSXFList::FillOf(int32_t xf) const {
  return std::u16string(inherited(xf, group_of(TXLSXFGroup::Fill)));
}

TXLSXFList::Summary& TXLSXFList::summary(int32_t xf) const {
  // A cached answer depends on this list, on the styles that lead to a parent and on the number
  // formats, so all three generations are recorded together.
  if (!cache_is_current()) {
    cache_.clear();
    fallback_ = Summary{};
    cache_generation_ = generation_;
    cache_styles_ = styles_->Generation();
    cache_formats_ = num_formats_->Generation();
  }
  if (xf <= 0) xf = kDefaultCellXF;
  // Indexes without an entry can share one summary, because ReadKey gives them all the same
  // default key.
  if (EntryAt(xf) == nullptr) return fallback_;
  // Growing may move the summaries, so a reference from an earlier call must not be used after
  // this one.
  if (static_cast<size_t>(xf) >= cache_.size()) cache_.resize(static_cast<size_t>(xf) + 1);
  return cache_[static_cast<size_t>(xf)];
}

int32_t TXLSXFList::horizontal_code(int32_t xf) const {
  Summary& s = summary(xf);
  // A negative value means not worked out yet. The first alignment byte holds horizontal in bits 0
  // to 2, wrap in bit 3 and vertical in bits 4 to 6: "2A" gives horizontal 2, wrap on, vertical 2.
  if (s.horizontal < 0) {
    const uint32_t byte = HexFieldValue(cut(inherited(xf, group_of(TXLSXFGroup::Alignment)), 1, 2));
    s.horizontal = static_cast<int8_t>(byte & 7);
  }
  return s.horizontal;
}

int32_t TXLSXFList::VerticalCode(int32_t xf) const {
  Summary& s = summary(xf);
  if (s.vertical < 0) {
    const uint32_t byte = HexFieldValue(cut(inherited(xf, group_of(TXLSXFGroup::Alignment)), 1, 2));
    // The mask after the shift leaves out bit 7, which is not part of the code.
    s.vertical = static_cast<int8_t>((byte >> 4) & 7);
  }
  return s.vertical;
}

bool TXLSXFList::WrapText(int32_t xf) const {
  return (HexFieldValue(cut(inherited(xf, group_of(TXLSXFGroup::Alignment)), 1, 2)) & 8) != 0;
}

int32_t TXLSXFList::Rotation(int32_t xf) const {
  // The second alignment byte comes back as stored, from 0 to 255.
  return static_cast<int32_t>(HexFieldValue(cut(inherited(xf, group_of(TXLSXFGroup::Alignment)), 3, 2)));
}

bool TXLSXFList::is_date_format(int32_t xf) const {
  Summary& s = summary(xf);
  // s stays referenced while the text is fetched, which works because NumberFormatText does not
  // call summary; a resize there would leave s dangling.
  if (s.is_date < 0) s.is_date = text_is_date_format(NumberFormatText(xf)) ? 1 : 0;
  return s.is_date != 0;
}

const std::u16string& TXLSXFList::NumberFormatText(int32_t xf) const {
  return num_formats_->Get(NumberFormatOf(xf));
}

TXLSFontInfo TXLSXFList::FontInfo(int32_t xf) const { return fonts_->Read(FontOf(xf)); }

namespace {
struct EdgeBits {
  uint32_t style;
  uint32_t colour;
};
// The 16 border digits are two 32-bit words. The first holds four 4-bit styles (left, right, top,
// bottom from bit 0) and the 7-bit left and right colours from bits 16 and 23; the second holds
// top and bottom colours from bits 0 and 7. A first word of 00400021 gives left style 1 with
// colour 64 and right style 2 with colour 0.
EdgeBits edge_bits(std::u16string_view borders, int32_t edge) {
  const uint32_t w1 = HexFieldValue(cut(borders, 1, 8));
  const uint32_t w2 = HexFieldValue(cut(borders, 9, 8));
  // When edge has several bits set, the first match in the order left, right, top, bottom answers.
  if (edge & bdLeft) return {w1 & 0xF, (w1 >> 16) & 0x7F};
  if (edge & bdRight) return {(w1 >> 4) & 0xF, (w1 >> 23) & 0x7F};
  if (edge & bdTop) return {(w1 >> 8) & 0xF, w2 & 0x7F};
  if (edge & bdBottom) return {(w1 >> 12) & 0xF, (w2 >> 7) & 0x7F};
  return {0, 0};
}
}  // namespace

int32_t TXLSXFList::BorderLineStyle(int32_t xf, int32_t edge) const {
  // The string from BordersOf lives until the end of this statement, and edge_bits returns numbers
  // instead of views into it.
  return BorderLineStyleOfCode(edge_bits(BordersOf(xf), edge).style);
}

int32_t TXLSXFList::BorderWeight(int32_t xf, int32_t edge) const {
  return BorderWeightOfCode(edge_bits(BordersOf(xf), edge).style);
}

int32_t TXLSXFList::BorderColorIndex(int32_t xf, int32_t edge) const {
  return BorderColorOfIndex(edge_bits(BordersOf(xf), edge).colour);
}

// ------------------------------------------------------ attribute changes

int32_t TXLSXFList::ChangeGroup(int32_t xf, bool own, TXLSXFGroup group, std::u16string_view field) {
  if (xf <= 0) xf = kDefaultCellXF;
  const Group g = group_of(group);
  std::u16string key = ReadKey(xf);
  // Without this flag inherited could go on returning the parent's value and the new field would
  // have no effect.
  const uint32_t flags = used_flags(key) | g.bit;
  // Cutting the field to the group's width keeps a long one from running into the next group. A
  // shorter one leaves the old digits behind it, so callers pass the full width.
  put(key, g.first, field.substr(0, static_cast<size_t>(g.width)));
  put(key, 42, HexDigits(flags, 2));
  // The XF index to use from here on is the one Replace returns, which need not be xf.
  return Replace(own ? xf : 0, key);
}

int32_t TXLSXFList::ChangeNumberFormat(int32_t xf, bool own, int32_t format_id) {
  // Format 14 is written as "000E" at positions 5 to 8.
  return ChangeGroup(xf, own, TXLSXFGroup::NumberFormat, HexDigits(static_cast<uint32_t>(format_id), 4));
}

namespace {
// The alignment group with its first byte changed by `edit`.
template <class Edit>
std::u16string edited_alignment(std::u16string alignment, Edit edit) {
  // Guarantees the two digits read next, even if the key ended before its alignment field.
  alignment.resize(6, u'0');
  const uint32_t byte = HexFieldValue(std::u16string_view(alignment).substr(0, 2));
  put(alignment, 1, HexDigits(edit(byte) & 0xFF, 2));
  return alignment;
}
}  // namespace

int32_t TXLSXFList::ChangeHorizontalCode(int32_t xf, bool own, int32_t code) {
  const auto c = static_cast<uint32_t>(code) & 7;
  // The edit starts from the effective alignment, not the XF's own field. ChangeGroup marks the
  // whole group as used, so wrap, vertical and rotation inherited so far must be written along
  // with the new code. Byte 2A with code 3 becomes 2B.
  return ChangeGroup(xf, own, TXLSXFGroup::Alignment,
                     edited_alignment(AlignmentOf(xf), [c](uint32_t b) { return (b & ~7u) | c; }));
}

int32_t TXLSXFList::ChangeVerticalCode(int32_t xf, bool own, int32_t code) {
  const auto c = static_cast<uint32_t>(code) & 7;
  // Only bits 4 to 6 are replaced: byte 2A with code 1 becomes 1A.
  return ChangeGroup(xf, own, TXLSXFGroup::Alignment,
                     edited_alignment(AlignmentOf(xf), [c](uint32_t b) { return (b & ~0x70u) | (c << 4); }));
}

int32_t TXLSXFList::ChangeWrapText(int32_t xf, bool own, bool wrap) {
  return ChangeGroup(xf, own, TXLSXFGroup::Alignment, edited_alignment(AlignmentOf(xf), [wrap](uint32_t b) {
                       // Wrap is bit 3 alone, so both alignment codes in the byte stay as they
                       // were.
                       return wrap ? (b | 8u) : (b & ~8u);
                     }));
}

int32_t TXLSXFList::ChangeRotation(int32_t xf, bool own, int32_t rotation) {
  std::u16string alignment = AlignmentOf(xf);
  alignment.resize(6, u'0');
  // Only the low byte is kept: -1 is stored as FF and Rotation reads it back as 255.
  put(alignment, 3, HexDigits(static_cast<uint32_t>(rotation) & 0xFF, 2));
  return ChangeGroup(xf, own, TXLSXFGroup::Alignment, alignment);
}

int32_t TXLSXFList::change_font_key(int32_t xf, bool own, std::u16string font_key) {
  // The font has to be placed first, because the XF key stores the position this call returns.
  const int32_t font = fonts_->Replace(FontOf(xf), font_key);
  return ChangeGroup(xf, own, TXLSXFGroup::Font, HexDigits(static_cast<uint32_t>(font), 4));
}

int32_t TXLSXFList::ChangeFont(int32_t xf, bool own, TXLSFontField field, int32_t value) {
  // WithField builds a separate string from the current key, so the font list can change
  // afterwards without touching the text being stored.
  return change_font_key(xf, own, TXLSFontList::WithField(fonts_->Key(FontOf(xf)), field, value));
}

int32_t TXLSXFList::ChangeFontName(int32_t xf, bool own, std::u16string_view name) {
  return change_font_key(xf, own, TXLSFontList::WithName(fonts_->Key(FontOf(xf)), name));
}

}  // namespace xls
