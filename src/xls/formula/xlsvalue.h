// Values as the formula engine treats them: the arithmetic that keeps whole
// numbers whole, the order in which spreadsheets compare values, and the
// conversions between texts and numbers. Shared by the evaluator and the
// function handlers, so that =A1<B1, MATCH and COUNTIF order alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "xls/base/variant.h"

namespace xls {

// Null and Empty: an empty cell, a missing argument.
inline bool IsBlankValue(const Variant& v) { return v.IsNull() || v.IsEmpty(); }
inline bool IsErrorValue(const Variant& v) { return v.Type() == varError; }
// A number for the aggregates: an integer of any width, a double, a
// currency or a date.
inline bool IsNumberValue(const Variant& v) { return v.IsNumericKind() || v.Type() == varDate; }

enum class ArithOp { Add, Subtract, Multiply };

// left := left op right for two numbers (integers, doubles, currencies,
// dates). Integers stay integers while the result fits 32 bits; a date plus
// or minus a number stays a date, a date minus a date is a double. False
// (left unchanged) when the result overflows: #NUM!.
bool Arithmetic(ArithOp op, Variant& left, const Variant& right);

// A whole-number result: a 32-bit integer when it fits, else a double.
Variant IntegerValue(int64_t value);

// The order of two values as spreadsheets compare them: a blank is 0
// against a number, the empty text against a text and FALSE against a truth
// value (and equals another blank); numbers compare by value, equal when
// they agree to the last bits (0.1+0.2=0.3), texts without regard to case
// and with accented letters beside their plain ones, FALSE before TRUE;
// values of different classes by their class (numbers before texts before
// truth values). -1, 0 or 1; -2 when either value has no class (an error
// value, an array).
int CompareValues(const Variant& left, const Variant& right);

// A decimal number written as text, as spreadsheets read one: optional
// sign, digits with the locale's decimal separator, optional exponent, an
// optional percent sign, blanks around it; no thousands separators.
bool ParseNumberText(std::u16string_view text, double& out);
// The same for a text Variant (8-bit or wide); false for any other kind.
bool TextToNumber(const Variant& text, double& out);

// The characters of a text Variant; `buffer` holds an 8-bit text's
// conversion. Empty for any other kind.
std::u16string_view TextOf(const Variant& v, std::u16string& buffer);

// A value as the text a formula makes of it: a number in the General form,
// TRUE or FALSE, a text as it is, a blank as the empty text, an error as
// its name.
std::u16string ValueText(const Variant& v);

// The current local date and time as a date serial counted from
// 1899-12-30; `date_only` drops the time of day.
double LocalNowSerial(bool date_only);

}  // namespace xls
