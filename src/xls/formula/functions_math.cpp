#include "xls/formula/functions_math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "xls/base/variant.h"

namespace xls::fn {

namespace {

// Exact powers of ten up to 1e22; beyond that a computed power.
double power_of_ten(int32_t n) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (n >= 0 && n <= 22) return kPowers[n];
  return std::pow(10.0, n);
}

// The 15 significant digits of |value| and the decimal exponent of the
// first one: value = 0.d1d2...d15 * 10^(exponent + 1).
void decimal_digits(double value, char (&digits)[16], int32_t& exponent) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
  // d.dddddddddddddde[+-]XX
  digits[0] = buffer[0];
  for (int i = 0; i < 14; ++i) digits[i + 1] = buffer[i + 2];
  digits[15] = 0;
  exponent = std::atoi(buffer + 17);
}

// A quotient within rounding noise of a whole number is that number, so
// CEILING(1.5; 0.1) sees 15, not 15.000000000000002.
double settle(double quotient) {
  const double nearest = std::round(quotient);
  if (std::fabs(quotient - nearest) <= 1e-12 * std::max(1.0, std::fabs(quotient))) return nearest;
  return quotient;
}

}  // namespace

double RoundDecimal(double value, double digits, RoundMode mode) {
  if (value == 0 || !std::isfinite(value) || !std::isfinite(digits)) return value;
  const int32_t places = static_cast<int32_t>(std::max(-400.0, std::min(400.0, std::trunc(digits))));
  char d[16];
  int32_t exponent = 0;
  decimal_digits(value, d, exponent);
  // Digits kept: those from the first significant one down to 10^-places.
  const int32_t keep = exponent + 1 + places;
  const double sign = value < 0 ? -1.0 : 1.0;
  if (keep >= 15) return value;  // nothing beyond the shown digits to round
  bool rest_nonzero = false;
  int64_t kept = 0;
  for (int32_t i = 0; i < 15; ++i) {
    if (i < keep) {
      kept = kept * 10 + (d[i] - '0');
    } else if (d[i] != '0') {
      rest_nonzero = true;
    }
  }
  bool bump = false;
  switch (mode) {
    case RoundMode::kNearest:
      bump = keep >= 0 && d[keep] >= '5';
      break;
    case RoundMode::kUp:
      bump = rest_nonzero;
      break;
    case RoundMode::kDown:
      break;
  }
  if (keep < 0) kept = 0;
  if (bump) ++kept;
  if (kept == 0) return 0.0 * sign;
  const double magnitude = places >= 0 ? static_cast<double>(kept) / power_of_ten(places)
                                       : static_cast<double>(kept) * power_of_ten(-places);
  return sign * magnitude;
}

double RoundSignificant(double value) {
  if (value == 0 || !std::isfinite(value)) return value;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.14e", value);
  return std::strtod(buffer, nullptr);
}

int32_t Ceiling(double number, double significance, double& out) {
  if (number == 0 || significance == 0) {
    out = 0;
    return kNoError;
  }
  if (number > 0 && significance < 0) return ecNum;
  // A negative number with a positive significance rounds toward zero, with
  // a negative one away from zero: both are the ceiling of the quotient.
  out = RoundSignificant(std::ceil(settle(number / significance)) * significance);
  return kNoError;
}

int32_t Floor(double number, double significance, double& out) {
  if (number == 0) {
    out = 0;
    return kNoError;
  }
  if (significance == 0) return ecDiv0;
  if (number > 0 && significance < 0) return ecNum;
  const double q = settle(number / significance);
  out = RoundSignificant(std::floor(q) * significance);
  return kNoError;
}

double Even(double number) {
  const double n = std::ceil(settle(std::fabs(number)));
  const double even = std::fmod(n, 2.0) == 0 ? n : n + 1;
  return number < 0 ? -even : even;
}

double Odd(double number) {
  const double n = std::ceil(settle(std::fabs(number)));
  const double odd = std::fmod(n, 2.0) == 1 ? n : n + 1;
  return number < 0 ? -odd : odd;
}

int32_t Fact(double number, double& out) {
  const double n = std::trunc(number);
  if (!(n >= 0) || n > 170) return ecNum;  // 171! overflows a double
  double product = 1;
  for (int32_t i = 2; i <= static_cast<int32_t>(n); ++i) product *= i;
  out = product;
  return kNoError;
}

int32_t Power(double base, double exponent, double& out) {
  if (base == 0) {
    if (exponent == 0) return ecNum;
    if (exponent < 0) return ecDiv0;
  }
  if (base < 0 && exponent != std::trunc(exponent)) return ecNum;
  const double result = std::pow(base, exponent);
  if (!std::isfinite(result)) return ecNum;
  out = result;
  return kNoError;
}

int32_t Log(double number, double base, double& out) {
  if (number <= 0 || base <= 0) return ecNum;
  if (base == 1) return ecDiv0;
  out = base == 10 ? std::log10(number) : std::log(number) / std::log(base);
  return kNoError;
}

}  // namespace xls::fn
