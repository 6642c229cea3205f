// The built-in function table: number, name, fixed argument count (-1 when
// the count varies and travels in the token) and the class the arguments are
// written with. Numbers and names are those of the file format's built-in
// function list; numbers missing here are not known to this engine: a
// fixed-count token with such a number is rejected, a variable-count token
// gives a nameless function node.
#include <string>

#include "xls/base/text.h"
#include "xls/formula/formula.h"
#include "xls/formula/xlsfunc.h"

namespace xls {
namespace {

// One row of the two constant lists below. The rows are plain constant data that the THashFunc
// constructor walks once, storing each row under its name as a table entry and under its number as
// a name. Lookups then go through those two maps and never come back to the rows, so adding a
// function to either list is enough to make it findable both ways, with no second place to
// register it.
struct FunctionDef {
  // Must be unique over both lists, because it becomes a key of the number-to-name map. Zero is a
  // real number here (COUNT), so it cannot stand for "no function". The numbers have gaps, for
  // example between 52 (GROWTH) and 56 (PV), so a row's position in the list says nothing about
  // its number.
  int32_t number;
  // Written in upper case, because the constructor uses it unchanged as the lookup key and nothing
  // in this unit folds case. The same spelling is what FunctionName hands back. It may hold more
  // than letters, as in ERROR.TYPE and LOG10.
  const char* name;
  // Zero and -1 mean different things: 0 is a function that takes no arguments, such as PI or NOW,
  // while -1 leaves the count open, as for SUM. A row with -1 says nothing about the smallest or
  // largest count the function accepts.
  int32_t arg_count;
  // An ArgClass value. There is one for the whole function, not one per argument, so every
  // argument of SUMIF falls under acReference, the criterion as much as the ranges.
  int32_t arg_class;
};

// clang-format off
constexpr FunctionDef kFunctions[] = {
//  number  name             args  argument class
    {   0, "COUNT",          -1, acReference },
    {   1, "IF",             -1, acValue     },
    {   2, "ISNA",            1, acValue     },
    {   3, "ISERROR",         1, acValue     },
    {   4, "SUM",            -1, acReference },
    {   5, "AVERAGE",        -1, acReference },
    {   6, "MIN",            -1, acReference },
    {   7, "MAX",            -1, acReference },
    {   8, "ROW",            -1, acReference },
    {   9, "COLUMN",         -1, acReference },
    {  10, "NA",              0, acReference },
    {  11, "NPV",            -1, acValue     },
    {  12, "STDEV",          -1, acReference },
    {  13, "DOLLAR",         -1, acValue     },
    {  14, "FIXED",          -1, acValue     },
    {  15, "SIN",             1, acValue     },
    {  16, "COS",             1, acValue     },
    {  17, "TAN",             1, acValue     },
    {  18, "ATAN",            1, acValue     },
    {  19, "PI",              0, acValue     },
    {  20, "SQRT",            1, acValue     },
    {  21, "EXP",             1, acValue     },
    {  22, "LN",              1, acValue     },
    {  23, "LOG10",           1, acValue     },
    {  24, "ABS",             1, acValue     },
    {  25, "INT",             1, acValue     },
    {  26, "SIGN",            1, acValue     },
    {  27, "ROUND",           2, acValue     },
    {  28, "LOOKUP",         -1, acReference },
    {  29, "INDEX",          -1, acReference },
    {  30, "REPT",            2, acValue     },
    {  31, "MID",             3, acValue     },
    {  32, "LEN",             1, acValue     },
    {  33, "VALUE",           1, acValue     },
    {  34, "TRUE",            0, acValue     },
    {  35, "FALSE",           0, acValue     },
    {  36, "AND",            -1, acValue     },
    {  37, "OR",             -1, acValue     },
    {  38, "NOT",             1, acValue     },
    {  39, "MOD",             2, acValue     },
    {  40, "DCOUNT",          3, acReference },
    {  41, "DSUM",            3, acReference },
    {  42, "DAVERAGE",        3, acReference },
    {  43, "DMIN",            3, acReference },
    {  44, "DMAX",            3, acReference },
    {  45, "DSTDEV",          3, acReference },
    {  46, "VAR",            -1, acReference },
    {  47, "DVAR",            3, acReference },
    {  48, "TEXT",            2, acValue     },
    {  49, "LINEST",         -1, acReference },
    {  50, "TREND",          -1, acReference },
    {  51, "LOGEST",         -1, acReference },
    {  52, "GROWTH",         -1, acReference },
    {  56, "PV",             -1, acValue     },
    {  57, "FV",             -1, acValue     },
    {  58, "NPER",           -1, acValue     },
    {  59, "PMT",            -1, acValue     },
    {  60, "RATE",           -1, acValue     },
    {  61, "MIRR",            3, acReference },
    {  62, "IRR",            -1, acReference },
    {  63, "RAND",            0, acValue     },
    {  64, "MATCH",          -1, acReference },
    {  65, "DATE",            3, acValue     },
    {  66, "TIME",            3, acValue     },
    {  67, "DAY",             1, acValue     },
    {  68, "MONTH",           1, acValue     },
    {  69, "YEAR",            1, acValue     },
    {  70, "WEEKDAY",        -1, acValue     },
    {  71, "HOUR",            1, acValue     },
    {  72, "MINUTE",          1, acValue     },
    {  73, "SECOND",          1, acValue     },
    {  74, "NOW",             0, acValue     },
    {  75, "AREAS",           1, acReference },
    {  76, "ROWS",            1, acReference },
    {  77, "COLUMNS",         1, acReference },
    {  78, "OFFSET",         -1, acReference },
    {  82, "SEARCH",         -1, acValue     },
    {  83, "TRANSPOSE",       1, acValue     },
    {  86, "TYPE",            1, acValue     },
    {  97, "ATAN2",           2, acValue     },
    {  98, "ASIN",            1, acValue     },
    {  99, "ACOS",            1, acValue     },
    { 100, "CHOOSE",         -1, acValue     },
    { 101, "HLOOKUP",        -1, acReference },
    { 102, "VLOOKUP",        -1, acReference },
    { 105, "ISREF",           1, acReference },
    { 109, "LOG",            -1, acValue     },
    { 111, "CHAR",            1, acValue     },
    { 112, "LOWER",           1, acValue     },
    { 113, "UPPER",           1, acValue     },
    { 114, "PROPER",          1, acValue     },
    { 115, "LEFT",           -1, acValue     },
    { 116, "RIGHT",          -1, acValue     },
    { 117, "EXACT",           2, acValue     },
    { 118, "TRIM",            1, acValue     },
    { 119, "REPLACE",         4, acValue     },
    { 120, "SUBSTITUTE",     -1, acValue     },
    { 121, "CODE",            1, acValue     },
    { 124, "FIND",           -1, acValue     },
    { 125, "CELL",           -1, acReference },
    { 126, "ISERR",           1, acValue     },
    { 127, "ISTEXT",          1, acValue     },
    { 128, "ISNUMBER",        1, acValue     },
    { 129, "ISBLANK",         1, acValue     },
    { 130, "T",               1, acReference },
    { 131, "N",               1, acReference },
    { 140, "DATEVALUE",       1, acValue     },
    { 141, "TIMEVALUE",       1, acValue     },
    { 142, "SLN",             3, acValue     },
    { 143, "SYD",             4, acValue     },
    { 144, "DDB",            -1, acValue     },
    { 148, "INDIRECT",       -1, acValue     },
    { 150, "CALL",           -1, acValue     },
    { 162, "CLEAN",           1, acValue     },
    { 163, "MDETERM",         1, acArray     },
    { 164, "MINVERSE",        1, acArray     },
    { 165, "MMULT",           2, acArray     },
    { 167, "IPMT",           -1, acValue     },
    { 168, "PPMT",           -1, acValue     },
    { 169, "COUNTA",         -1, acReference },
    { 183, "PRODUCT",        -1, acReference },
    { 184, "FACT",            1, acValue     },
    { 189, "DPRODUCT",        3, acReference },
    { 190, "ISNONTEXT",       1, acValue     },
    { 193, "STDEVP",         -1, acReference },
    { 194, "VARP",           -1, acReference },
    { 195, "DSTDEVP",         3, acReference },
    { 196, "DVARP",           3, acReference },
    { 197, "TRUNC",          -1, acValue     },
    { 198, "ISLOGICAL",       1, acValue     },
    { 199, "DCOUNTA",         3, acReference },
    { 212, "ROUNDUP",         2, acValue     },
    { 213, "ROUNDDOWN",       2, acValue     },
    { 216, "RANK",           -1, acReference },
    { 219, "ADDRESS",        -1, acValue     },
    { 220, "DAYS360",        -1, acValue     },
    { 221, "TODAY",           0, acValue     },
    { 222, "VDB",            -1, acValue     },
    { 227, "MEDIAN",         -1, acReference },
    { 228, "SUMPRODUCT",     -1, acArray     },
    { 229, "SINH",            1, acValue     },
    { 230, "COSH",            1, acValue     },
    { 231, "TANH",            1, acValue     },
    { 232, "ASINH",           1, acValue     },
    { 233, "ACOSH",           1, acValue     },
    { 234, "ATANH",           1, acValue     },
    { 235, "DGET",            3, acReference },
    { 244, "INFO",            1, acValue     },
    { 247, "DB",             -1, acValue     },
    { 252, "FREQUENCY",       2, acReference },
    { 261, "ERROR.TYPE",      1, acValue     },
    { 267, "REGISTER.ID",    -1, acValue     },
    { 269, "AVEDEV",         -1, acReference },
    { 270, "BETADIST",       -1, acValue     },
    { 271, "GAMMALN",         1, acValue     },
    { 272, "BETAINV",        -1, acValue     },
    { 273, "BINOMDIST",       4, acValue     },
    { 274, "CHIDIST",         2, acValue     },
    { 275, "CHIINV",          2, acValue     },
    { 276, "COMBIN",          2, acValue     },
    { 277, "CONFIDENCE",      3, acValue     },
    { 278, "CRITBINOM",       3, acValue     },
    { 279, "EVEN",            1, acValue     },
    { 280, "EXPONDIST",       3, acValue     },
    { 281, "FDIST",           3, acValue     },
    { 282, "FINV",            3, acValue     },
    { 283, "FISHER",          1, acValue     },
    { 284, "FISHERINV",       1, acValue     },
    { 285, "FLOOR",           2, acValue     },
    { 286, "GAMMADIST",       4, acValue     },
    { 287, "GAMMAINV",        3, acValue     },
    { 288, "CEILING",         2, acValue     },
    { 289, "HYPGEOMDIST",     4, acValue     },
    { 290, "LOGNORMDIST",     3, acValue     },
    { 291, "LOGINV",          3, acValue     },
    { 292, "NEGBINOMDIST",    3, acValue     },
    { 293, "NORMDIST",        4, acValue     },
    { 294, "NORMSDIST",       1, acValue     },
    { 295, "NORMINV",         3, acValue     },
    { 296, "NORMSINV",        1, acValue     },
    { 297, "STANDARDIZE",     3, acValue     },
    { 298, "ODD",             1, acValue     },
    { 299, "PERMUT",          2, acValue     },
    { 300, "POISSON",         3, acValue     },
    { 301, "TDIST",           3, acValue     },
    { 302, "WEIBULL",         4, acValue     },
    { 303, "SUMXMY2",         2, acArray     },
    { 304, "SUMX2MY2",        2, acArray     },
    { 305, "SUMX2PY2",        2, acArray     },
    { 306, "CHITEST",         2, acArray     },
    { 307, "CORREL",          2, acArray     },
    { 308, "COVAR",           2, acArray     },
    { 309, "FORECAST",        3, acArray     },
    { 310, "FTEST",           2, acArray     },
    { 311, "INTERCEPT",       2, acArray     },
    { 312, "PEARSON",         2, acArray     },
    { 313, "RSQ",             2, acArray     },
    { 314, "STEYX",           2, acArray     },
    { 315, "SLOPE",           2, acArray     },
    { 316, "TTEST",           4, acArray     },
    { 317, "PROB",           -1, acArray     },
    { 318, "DEVSQ",          -1, acReference },
    { 319, "GEOMEAN",        -1, acReference },
    { 320, "HARMEAN",        -1, acReference },
    { 321, "SUMSQ",          -1, acReference },
    { 322, "KURT",           -1, acReference },
    { 323, "SKEW",           -1, acReference },
    { 324, "ZTEST",          -1, acReference },
    { 325, "LARGE",           2, acReference },
    { 326, "SMALL",           2, acReference },
    { 327, "QUARTILE",        2, acReference },
    { 328, "PERCENTILE",      2, acReference },
    { 329, "PERCENTRANK",    -1, acReference },
    { 330, "MODE",           -1, acArray     },
    { 331, "TRIMMEAN",        2, acReference },
    { 332, "TINV",            2, acValue     },
    { 336, "CONCATENATE",    -1, acValue     },
    { 337, "POWER",           2, acValue     },
    { 342, "RADIANS",         1, acValue     },
    { 343, "DEGREES",         1, acValue     },
    { 344, "SUBTOTAL",       -1, acReference },
    { 345, "SUMIF",          -1, acReference },
    { 346, "COUNTIF",         2, acReference },
    { 347, "COUNTBLANK",      1, acReference },
    { 354, "ROMAN",          -1, acValue     },
    { 361, "AVERAGEA",       -1, acReference },
    { 362, "MAXA",           -1, acReference },
    { 363, "MINA",           -1, acReference },
};
// clang-format on

constexpr size_t kFunctionCount = sizeof(kFunctions) / sizeof(kFunctions[0]);
// Stops the build when a row is lost or added by accident, so the number here has to change
// together with the list. It counts rows only: a repeated name or a mistyped function number still
// passes. The add-in list is separate and is not part of this count.
static_assert(kFunctionCount == 228, "the built-in function table has 228 entries");

// The functions that files call through an external name rather than a
// number: newer than the built-in list, or once an add-in's. Their numbers
// lie above any a token carries (xlsfunc.h); the text parser knows them by
// name like the others.
// clang-format off
constexpr FunctionDef kAddInFunctions[] = {
    {afIfError,      "IFERROR",       2, acValue     },
    {afCountIfs,     "COUNTIFS",     -1, acReference },
    {afSumIfs,       "SUMIFS",       -1, acReference },
    {afAverageIf,    "AVERAGEIF",    -1, acReference },
    {afAverageIfs,   "AVERAGEIFS",   -1, acReference },
    {afEDate,        "EDATE",         2, acValue     },
    {afEOMonth,      "EOMONTH",       2, acValue     },
    {afNetworkDays,  "NETWORKDAYS",  -1, acValue     },
    {afWorkDay,      "WORKDAY",      -1, acValue     },
};
// clang-format on

}  // namespace

// Builds both maps from the constant lists, so lookups work as soon as the object exists. Each row
// is stored twice: the entry under the wide form of its name, and the name under the decimal text
// of its number. The two must stay in step, since FindByNumber reaches an entry only by going
// through the name. For example, the row 27, "ROUND", 2, acValue becomes an entry ROUND with
// Number 27 and ArgCount 2, plus the pair "27" to "ROUND".
THashFunc::THashFunc() {
  // The add-in functions go into the same two maps as the built-in ones, so a lookup makes no
  // difference between them. No name stands in both lists, so neither loop overwrites an entry the
  // other one made.
  for (const FunctionDef& def : kAddInFunctions) {
    // The reference is needed so that the assignments below reach the entry inside the table; a
    // copy would leave the stored entry at its defaults. It is used only until the next row is
    // added.
    THashFuncEntry& entry = FindOrAdd(AnsiToWide(def.name));
    entry.Number = def.number;
    entry.ArgCount = def.arg_count;
    entry.ArgClass = def.arg_class;
    // Without this pair the function would still be found by name, but FindByNumber would give
    // null for it, FunctionName an empty text and ArgCountOf -2.
    names_by_number_.Set(DecimalKey(def.number), def.name);
  }
  // Names must be unique within the list. If two rows shared one, FindOrAdd would give the second
  // row the entry of the first and the assignments would overwrite it; the first number would then
  // still lead to that name, but to an entry carrying the second row's number and argument count.
  for (const FunctionDef& def : kFunctions) {
    THashFuncEntry& entry = FindOrAdd(AnsiToWide(def.name));
    // Keeping the number in the entry lets a lookup by name yield it as well, so there is no need
    // for a separate name-to-number map.
    entry.Number = def.number;
    // The -1 of a variable count is stored as it stands, and ArgCountOf passes it on unchanged.
    entry.ArgCount = def.arg_count;
    entry.ArgClass = def.arg_class;
    names_by_number_.Set(DecimalKey(def.number), def.name);
  }
}

// Widens the name, because the entries are keyed by wide text, and hands it to the inherited Find.
// A name in lower or mixed case is not converted here, so it has to arrive in the spelling of the
// lists. The entry found stays the property of the table.
const THashFuncEntry* THashFunc::Find(std::string_view upper_name) const {
  // The explicit view type selects the inherited overload. The widened text is a temporary that
  // lives until the end of this statement, which is long enough for the search; the view must not
  // be kept beyond it.
  return Find(std::u16string_view(AnsiToWide(upper_name)));
}

// Takes two lookups: 27 becomes the key "27", which gives "ROUND", which gives the entry with
// ArgCount 2. A number such as 53, which has no row, stops after the first step and gives null.
const THashFuncEntry* THashFunc::FindByNumber(int32_t number) const {
  const std::string& name = names_by_number_.Get(DecimalKey(number));
  // An empty name is the sign that the number is unknown, which works because no row has an empty
  // name. The 8-bit view leads to the overload above, which does the widening.
  return name.empty() ? nullptr : Find(std::string_view(name));
}

// Needs only the first of the two lookups, since the map already holds the name. The result is a
// copy of its own, so the caller may keep or change it without touching the table: 4 gives "SUM",
// 53 gives an empty text.
std::string THashFunc::FunctionName(int32_t number) const { return names_by_number_.Get(DecimalKey(number)); }

// Keeps three cases apart: 19 (PI) gives 0, 4 (SUM) gives -1, and 53, which has no row, gives -2.
// A caller that only tests for a negative result would treat an unknown function like one with a
// variable count.
int32_t THashFunc::ArgCountOf(int32_t number) const {
  const THashFuncEntry* entry = FindByNumber(number);
  // The value for an unknown number must differ from every stored count. Zero and -1 are both
  // taken by real rows, so -2 is the first one free below them.
  return entry ? entry->ArgCount : -2;
}

}  // namespace xls
