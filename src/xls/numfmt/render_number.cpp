// Numbers through a number section: fixed, scientific and fractions, and
// General. Every rounding works on the value's 15-significant-digit
// decimal form, half away from zero, as spreadsheets round what they show
// (0.00 of 1.005 is 1.01, although the double is a little below 1.005).
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "xls/numfmt/format_code.h"

namespace xls::numfmt::detail {
namespace {

// Room for the integer digits of the largest double (309) plus 30 decimals.
constexpr int kDigitCap = 400;

double Pow10(int n) {
  static const double kTable[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (n >= 0 && n <= 22) return kTable[n];
  return std::pow(10.0, n);
}

double Scale(double x, int scale) {
  if (scale == 0) return x;
  return scale > 0 ? x * Pow10(scale) : x / Pow10(-scale);
}

void AppendAscii(std::u16string& out, const char* s, int n) {
  for (int i = 0; i < n; ++i) out.push_back(char16_t(s[i]));
}

// The text of a non-negative integer below 2^63 into buf (no terminator).
int IntDigits(uint64_t v, char* buf) {
  char tmp[24];
  int n = 0;
  do {
    tmp[n++] = char('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (int i = 0; i < n; ++i) buf[i] = tmp[n - 1 - i];
  return n;
}

// Writes placeholder `index` of a right-aligned run of `count` placeholders
// holding digits[0..len): the first placeholder takes every digit the run
// has no room for. With `group`, a comma follows every third position.
void EmitRightAligned(char16_t ph, int index, int count, const char* digits, int len, bool group,
                      std::u16string& out) {
  int total = len > count ? len : count;
  int hi = index == 0 ? total - 1 : count - 1 - index;
  int lo = count - 1 - index;
  for (int p = hi; p >= lo; --p) {
    char16_t shown = 0;
    if (p < len)
      shown = char16_t(digits[len - 1 - p]);
    else if (ph == u'0')
      shown = u'0';
    else if (ph == u'?')
      shown = u' ';
    if (shown == 0) continue;
    out.push_back(shown);
    if (group && p > 0 && p % 3 == 0) out.push_back(shown == u' ' ? u' ' : u',');
  }
}

// Which fraction placeholders show their digit: trailing zeros under '#'
// show nothing and under '?' a space.
int SignificantDecimals(const TSection& s, const char* frac) {
  int keep = s.frac_digits;
  if (keep == 0) return 0;
  // The placeholders of the fraction part, right to left.
  for (auto it = s.tokens.rbegin(); it != s.tokens.rend() && keep > 0; ++it) {
    if (it->kind != TKind::kDigit || it->part != TPart::kFrac) continue;
    if (it->index != keep - 1) continue;
    if (it->ch == u'0' || frac[keep - 1] != '0') break;
    --keep;
  }
  return keep;
}

// The best fraction num/den of f in [0, 1) with den <= max_den: the
// continued fraction's convergents and the last semiconvergent, whichever
// is nearest.
void BestFraction(double f, int64_t max_den, int64_t& num, int64_t& den) {
  num = 0;
  den = 1;
  if (f <= 0 || max_den < 1) return;
  int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  double x = f;
  for (int iter = 0; iter < 64; ++iter) {
    double a_d = std::floor(x);
    if (a_d > 1e12) a_d = 1e12;
    int64_t a = int64_t(a_d);
    int64_t p2 = a * p1 + p0, q2 = a * q1 + q0;
    if (q2 > max_den) {
      int64_t k = q1 == 0 ? 0 : (max_den - q0) / q1;
      int64_t ps = p0 + k * p1, qs = q0 + k * q1;
      if (q1 == 0 ||
          (qs > 0 && std::fabs(f - double(ps) / double(qs)) < std::fabs(f - double(p1) / double(q1)))) {
        p1 = ps;
        q1 = qs;
      }
      break;
    }
    p0 = p1;
    q0 = q1;
    p1 = p2;
    q1 = q2;
    double rest = x - a_d;
    if (rest < 1e-12) break;
    x = 1 / rest;
  }
  if (q1 <= 0) return;
  num = p1;
  den = q1;
}

void RenderFraction(const TSection& s, double x, bool minus, const TRenderContext& ctx, std::u16string& out) {
  int64_t max_den = s.fixed_den > 0 ? s.fixed_den : int64_t(Pow10(s.den_digits > 7 ? 7 : s.den_digits)) - 1;
  bool whole_part = s.int_digits > 0;
  double ip = whole_part ? std::floor(x) : 0;
  double f = x - ip;
  int64_t num = 0, den = 1;
  if (s.fixed_den > 0) {
    den = s.fixed_den;
    double n = std::floor(f * double(den) + 0.5);
    if (!whole_part && n > 9e15) n = 9e15;
    num = int64_t(n);
  } else if (!whole_part) {
    // An improper fraction: the whole value over the best denominator.
    double wi = std::floor(x);
    int64_t n1 = 0, d1 = 1;
    BestFraction(x - wi, max_den, n1, d1);
    den = d1;
    double n = wi * double(d1) + double(n1);
    num = n > 9e15 ? int64_t(9e15) : int64_t(n);
  } else {
    BestFraction(f, max_den, num, den);
  }
  if (whole_part && num == den) {
    ip += 1;
    num = 0;
  }
  char ibuf[kDigitCap];
  int ilen = 0;
  if (ip > 0) {
    TDecimal d = ToDecimal(ip);
    char none[32];
    ilen = RoundFixed(d, 0, ibuf, kDigitCap, none);
  }
  bool blank_fraction = whole_part && num == 0;
  if (minus && (ip > 0 || num > 0)) out.push_back(u'-');
  if (ilen == 0 && blank_fraction) {
    ibuf[0] = '0';  // zero still shows its integer
    ilen = 1;
  }
  char nbuf[24], dbuf[24];
  int nlen = IntDigits(uint64_t(num), nbuf);
  int dlen = IntDigits(uint64_t(den), dbuf);
  for (const TToken& t : s.tokens) {
    if (AppendLiteralOrFill(s, t, ctx, out)) continue;
    switch (t.kind) {
      case TKind::kGeneral:
        AppendGeneral(x, 0, out);
        break;
      case TKind::kDigit:
        if (t.part == TPart::kInt) {
          EmitRightAligned(t.ch, t.index, s.int_digits, ibuf, ilen, s.thousands, out);
        } else if (t.part == TPart::kNum) {
          if (blank_fraction) {
            if (t.ch != u'#') out.push_back(u' ');
          } else {
            EmitRightAligned(t.ch, t.index, s.num_digits, nbuf, num == 0 && t.ch == u'#' ? 0 : nlen, false,
                             out);
          }
        } else if (t.part == TPart::kDen) {
          if (blank_fraction) {
            if (t.ch != u'#') out.push_back(u' ');
          } else if (t.index < dlen) {
            out.push_back(char16_t(dbuf[t.index]));
            if (t.index + 1 == s.den_digits)
              for (int i = t.index + 1; i < dlen; ++i) out.push_back(char16_t(dbuf[i]));
          } else if (t.ch != u'#') {
            out.push_back(u' ');
          }
        }
        break;
      case TKind::kSlash:
        out.push_back(blank_fraction ? u' ' : u'/');
        break;
      case TKind::kFixedDen:
        if (blank_fraction)
          out.append(size_t(dlen), u' ');
        else
          AppendAscii(out, dbuf, dlen);
        break;
      default:
        break;
    }
  }
}

void RenderScientific(const TSection& s, double x, bool minus, const TRenderContext& ctx,
                      std::u16string& out) {
  if (minus && x != 0) out.push_back(u'-');
  int period = s.int_digits > 1 ? s.int_digits : 1;
  char ibuf[kDigitCap], fbuf[40];
  int ilen = 0, exponent = 0;
  if (x == 0) {
    std::memset(fbuf, '0', sizeof fbuf);
    ibuf[0] = '0';  // zero still shows one digit, whatever the placeholders
    ilen = 1;
  } else {
    TDecimal d = ToDecimal(x);
    int e = d.exp;
    exponent = (e >= 0 ? e / period : -((-e + period - 1) / period)) * period;
    d.exp = e - exponent;
    ilen = RoundFixed(d, s.frac_digits, ibuf, kDigitCap, fbuf);
    if (ilen > period) {  // 9.99 rounding to 10.0: one period up
      exponent += period;
      d.exp -= period;
      ilen = RoundFixed(d, s.frac_digits, ibuf, kDigitCap, fbuf);
    }
  }
  int keep = SignificantDecimals(s, fbuf);
  char ebuf[8];
  int elen = IntDigits(uint64_t(exponent < 0 ? -exponent : exponent), ebuf);
  // An exponent of 0 under '#' placeholders still shows one digit.
  bool int_point_done = false;
  for (const TToken& t : s.tokens) {
    if (AppendLiteralOrFill(s, t, ctx, out)) continue;
    switch (t.kind) {
      case TKind::kGeneral:
        AppendGeneral(x, 0, out);
        break;
      case TKind::kPoint:
        if (s.int_digits == 0 && !int_point_done) AppendAscii(out, ibuf, ilen);
        int_point_done = true;
        if (keep > 0) out.push_back(u'.');  // a mantissa shows no point without decimals
        break;
      case TKind::kDigit:
        if (t.part == TPart::kInt) {
          EmitRightAligned(t.ch, t.index, s.int_digits, ibuf, ilen, s.thousands, out);
        } else if (t.part == TPart::kFrac) {
          if (t.index < keep)
            out.push_back(char16_t(fbuf[t.index]));
          else if (t.ch == u'?')
            out.push_back(u' ');
        } else if (t.part == TPart::kExp) {
          EmitRightAligned(t.ch == u'#' && exponent == 0 ? u'0' : t.ch, t.index, s.exp_digits, ebuf,
                           exponent == 0 ? 0 : elen, false, out);
        }
        break;
      case TKind::kExpMark:
        out.push_back(t.ch);
        if (exponent < 0)
          out.push_back(u'-');
        else if (t.plus)
          out.push_back(u'+');
        break;
      default:
        break;
    }
  }
}

// The 15-digit form without a decimal conversion, for the values most cells
// hold (1e-5 to 1e15): value * 10^k as a 15-digit integer. The product is
// off by at most a sixteenth of a unit, so where its fraction is not near
// one half, the integer it rounds to is the correctly rounded digits; near
// one half only the full conversion can tell, and false sends it there.
bool FastDecimal(double value, TDecimal& d) {
  static const double kPowers[] = {1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0,  1e1,  1e2,  1e3,  1e4,
                                   1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14};
  if (!(value >= 1e-5 && value < 1e15)) return false;
  int e = 14;
  while (e > -5 && value < kPowers[e + 5]) --e;
  const double p = value * Pow10(14 - e);
  const double whole = std::floor(p);
  const double fraction = p - whole;
  if (std::fabs(fraction - 0.5) < 0.1) return false;
  uint64_t n = uint64_t(whole) + (fraction > 0.5 ? 1 : 0);
  if (n < 100000000000000u || n > 1000000000000000u) return false;  // e was off by one
  if (n == 1000000000000000u) {                                     // 9.99...95 rounding up to 10
    n /= 10;
    ++e;
  }
  for (int i = 14; i >= 0; --i) {
    d.digits[i] = char('0' + n % 10);
    n /= 10;
  }
  int len = 15;
  while (len > 1 && d.digits[len - 1] == '0') --len;
  d.n = len;
  d.exp = e;
  return true;
}

}  // namespace

TDecimal ToDecimal(double value) {
  TDecimal d;
  if (!(value > 0) || !std::isfinite(value)) return d;
  if (FastDecimal(value, d)) return d;
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  // "d.dddddddddddddde+XX"
  const char* p = buf;
  int n = 0;
  d.digits[n++] = *p++;
  if (*p == '.') ++p;
  while (p < res.ptr && *p != 'e') d.digits[n++] = *p++;
  int exp = 0;
  bool neg = false;
  if (p < res.ptr && *p == 'e') {
    ++p;
    if (*p == '-' || *p == '+') neg = *p++ == '-';
    while (p < res.ptr) exp = exp * 10 + (*p++ - '0');
  }
  while (n > 1 && d.digits[n - 1] == '0') --n;
  d.n = n;
  d.exp = neg ? -exp : exp;
  return d;
}

int RoundFixed(const TDecimal& d, int frac, char* int_out, int int_cap, char* frac_out) {
  // r holds the value as a count of units of 10^-frac.
  char r[kDigitCap + 40];
  int rn = 0;
  if (d.n > 0) {
    int k = d.exp + frac + 1;
    if (k > int(sizeof r) - 1) k = int(sizeof r) - 1;
    bool up = false;
    if (k >= d.n) {
      std::memcpy(r, d.digits, size_t(d.n));
      std::memset(r + d.n, '0', size_t(k - d.n));
      rn = k;
    } else if (k >= 0) {
      std::memcpy(r, d.digits, size_t(k));
      rn = k;
      up = d.digits[k] >= '5';
    }
    if (up) {
      int i = rn - 1;
      while (i >= 0 && r[i] == '9') r[i--] = '0';
      if (i >= 0) {
        ++r[i];
      } else {
        std::memmove(r + 1, r, size_t(rn));
        r[0] = '1';
        ++rn;
      }
    }
  }
  int ni = rn - frac;
  if (ni > 0) {
    if (ni > int_cap) ni = int_cap;
    std::memcpy(int_out, r, size_t(ni));
    std::memcpy(frac_out, r + (rn - frac), size_t(frac));
    return ni;
  }
  std::memset(frac_out, '0', size_t(-ni));
  std::memcpy(frac_out + (-ni), r, size_t(rn));
  return 0;
}

void RenderNumber(const TSection& s, double value, bool minus, const TRenderContext& ctx,
                  std::u16string& out) {
  double x = Scale(value, s.scale);
  if (!std::isfinite(x)) {
    out.append(u"#NUM!");
    return;
  }
  if (s.scientific) return RenderScientific(s, x, minus, ctx, out);
  if (s.fraction) return RenderFraction(s, x, minus, ctx, out);
  char ibuf[kDigitCap], fbuf[40];
  int ilen = RoundFixed(ToDecimal(x), s.frac_digits, ibuf, kDigitCap, fbuf);
  int keep = SignificantDecimals(s, fbuf);
  // A value that shows as zero shows no minus, nor does a section of text
  // alone.
  bool zero = ilen == 0;
  for (int i = 0; zero && i < s.frac_digits; ++i) zero = fbuf[i] == '0';
  if (minus && ((s.has_digits && !zero) || (s.has_general && value != 0))) out.push_back(u'-');
  bool int_done = s.int_digits > 0;
  for (const TToken& t : s.tokens) {
    if (AppendLiteralOrFill(s, t, ctx, out)) continue;
    switch (t.kind) {
      case TKind::kGeneral:
        AppendGeneral(value, 0, out);
        break;
      case TKind::kText:
        break;
      case TKind::kPoint:
        if (!int_done) AppendAscii(out, ibuf, ilen);  // ".00" still shows 12.50
        int_done = true;
        out.push_back(u'.');
        break;
      case TKind::kDigit:
        if (t.part == TPart::kInt) {
          EmitRightAligned(t.ch, t.index, s.int_digits, ibuf, ilen, s.thousands, out);
        } else if (t.part == TPart::kFrac) {
          if (t.index < keep)
            out.push_back(char16_t(fbuf[t.index]));
          else if (t.ch == u'?')
            out.push_back(u' ');
        }
        break;
      default:
        break;
    }
  }
}

void AppendGeneral(double value, int width, std::u16string& out) {
  if (value == 0) {
    out.push_back(u'0');
    return;
  }
  if (!std::isfinite(value)) {
    out.append(std::isnan(value) ? u"#NUM!" : u"#NUM!");
    return;
  }
  // The standard column holds 11 characters beside the sign; a field of a
  // given width counts the sign among them.
  bool neg = value < 0;
  double x = neg ? -value : value;
  int avail = width > 0 ? width - (neg ? 1 : 0) : 11;
  TDecimal d = ToDecimal(x);
  char ibuf[kDigitCap], fbuf[40];
  // Fixed notation while it shows at least the digits scientific would.
  bool fixed = false;
  if (d.exp >= 0) {
    fixed = d.exp < 15 && d.exp + 1 <= avail;
  } else {
    int e_abs = -d.exp;
    int sci_decimals = avail - (2 + (e_abs >= 100 ? 3 : 2)) - 2;
    int sci_digits = 1 + (sci_decimals > 0 ? sci_decimals : 0);
    int fixed_digits = avail - 1 + d.exp;
    if (sci_digits > d.n) sci_digits = d.n;
    if (fixed_digits > d.n) fixed_digits = d.n;
    fixed = fixed_digits >= 1 && fixed_digits >= sci_digits;
  }
  if (fixed) {
    int decimals = d.exp >= 0 ? avail - (d.exp + 1) - 1 : avail - 2;
    if (decimals < 0) decimals = 0;
    if (decimals > 30) decimals = 30;
    int ilen = RoundFixed(d, decimals, ibuf, kDigitCap, fbuf);
    if (ilen <= avail) {
      int keep = decimals;
      while (keep > 0 && fbuf[keep - 1] == '0') --keep;
      if (ilen > 0 || keep > 0) {
        if (neg) out.push_back(u'-');
        if (ilen == 0)
          out.push_back(u'0');
        else
          AppendAscii(out, ibuf, ilen);
        if (keep > 0) {
          out.push_back(u'.');
          AppendAscii(out, fbuf, keep);
        }
        return;
      }
    }
  }
  // Scientific: as many mantissa decimals as the width leaves.
  int exponent = d.exp;
  for (int pass = 0; pass < 2; ++pass) {
    int e_abs = exponent < 0 ? -exponent : exponent;
    int elen = 2 + (e_abs >= 100 ? 3 : 2);
    int decimals = avail - elen - 2;
    if (decimals < 0) decimals = 0;
    if (decimals > 14) decimals = 14;
    TDecimal m = d;
    m.exp = d.exp - exponent;
    int ilen = RoundFixed(m, decimals, ibuf, kDigitCap, fbuf);
    if (ilen > 1 && pass == 0) {
      ++exponent;
      continue;
    }
    int keep = decimals;
    while (keep > 0 && fbuf[keep - 1] == '0') --keep;
    if (neg) out.push_back(u'-');
    AppendAscii(out, ibuf, ilen);
    if (keep > 0) {
      out.push_back(u'.');
      AppendAscii(out, fbuf, keep);
    }
    out.push_back(u'E');
    out.push_back(exponent < 0 ? u'-' : u'+');
    char ebuf[8];
    int n = IntDigits(uint64_t(e_abs), ebuf);
    if (n < 2) out.push_back(u'0');
    AppendAscii(out, ebuf, n);
    return;
  }
}

}  // namespace xls::numfmt::detail
