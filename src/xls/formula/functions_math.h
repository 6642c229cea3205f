// Number functions that take more than a line of the C library: rounding
// on the decimal form a spreadsheet shows, CEILING and FLOOR with their
// sign rules, EVEN, ODD and FACT.
//
// Functions that can fail return the error code (ErrorCode, variant.h) or
// -1 for success, with the result in `out`.
#pragma once

#include <cstdint>

namespace xls::fn {

inline constexpr int32_t kNoError = -1;

enum class RoundMode {
  kNearest,  // ROUND: halves away from zero
  kUp,       // ROUNDUP: away from zero
  kDown,     // ROUNDDOWN and TRUNC: toward zero
};

// `value` rounded to `digits` decimals (negative: to tens, hundreds...).
// The rounding works on the 15 significant digits the spreadsheet shows,
// not on the binary value: 2.675 (stored as 2.67499999...) rounds to 2.68
// and 3.3000000000000003 rounds down to 3.3. `digits` is truncated.
double RoundDecimal(double value, double digits, RoundMode mode);
// `value` to 15 significant digits, the precision spreadsheets compute in.
double RoundSignificant(double value);

int32_t Ceiling(double number, double significance, double& out);
int32_t Floor(double number, double significance, double& out);
// Away from zero to the next even or odd integer.
double Even(double number);
double Odd(double number);
int32_t Fact(double number, double& out);
int32_t Power(double base, double exponent, double& out);
int32_t Log(double number, double base, double& out);

}  // namespace xls::fn
