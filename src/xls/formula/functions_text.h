// Text functions on UTF-16 text, positions counted from 1 as the
// spreadsheet counts them. Functions that can fail return the error code
// (ErrorCode) or kNoError, with the result in `out`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "xls/formula/functions_math.h"

namespace xls::fn {

// The longest text a cell holds; longer results are #VALUE!.
inline constexpr size_t kMaxTextLength = 32767;

// FIND (case-sensitive, literal) and SEARCH (any case, wildcards): the
// position of `needle` in `text` at or after `start`. #VALUE! when it is
// not there or `start` lies outside 1..length + 1.
int32_t Find(std::u16string_view needle, std::u16string_view text, double start, bool search, double& out);
// SUBSTITUTE: every `old` (or only its `instance`-th, from 1) replaced.
int32_t Substitute(std::u16string_view text, std::u16string_view old_text, std::u16string_view new_text,
                   double instance, bool all, std::u16string& out);
// REPLACE: `count` characters from `start` replaced by `new_text`.
int32_t Replace(std::u16string_view text, double start, double count, std::u16string_view new_text,
                std::u16string& out);
// LEFT, RIGHT, MID.
int32_t Left(std::u16string_view text, double count, std::u16string& out);
int32_t Right(std::u16string_view text, double count, std::u16string& out);
int32_t Mid(std::u16string_view text, double start, double count, std::u16string& out);
int32_t Rept(std::u16string_view text, double count, std::u16string& out);
// Blanks at both ends removed and runs of blanks inside made one.
std::u16string Trim(std::u16string_view text);
// Each letter after a non-letter upper case, every other letter lower.
std::u16string Proper(std::u16string_view text);
// The control characters (codes 0-31) removed.
std::u16string Clean(std::u16string_view text);
// CHAR: the character of a Windows-1252 code 1..255.
int32_t Char(double code, std::u16string& out);
// CODE: the Windows-1252 code of the first character.
int32_t Code(std::u16string_view text, double& out);
// FIXED: rounded to `decimals` (negative: to tens...), with "," between
// thousands unless `no_commas`.
int32_t Fixed(double number, double decimals, bool no_commas, std::u16string& out);
// DOLLAR: the same with "$" and negatives in parentheses.
int32_t Dollar(double number, double decimals, std::u16string& out);

}  // namespace xls::fn
