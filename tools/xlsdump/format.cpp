// xlsdump format: the number-format engine from the command line, to see
// what a code shows for a value without making a workbook.
#include "format.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/tool_args.h"
#include "xls/base/text.h"
#include "xls/numfmt/numfmt.h"

namespace {

using xls::numfmt::TFormatOptions;
using xls::numfmt::TFormatValue;
using xls::numfmt::TNumberFormat;

int Usage(const std::string& what) { return hollmere::ToolUsageError("xlsdump", "format: " + what); }

// Accepts the text only if the number takes up all of it and lies within low to high, so "12x", ""
// and " 5" fail. On failure out keeps its old value.
bool ReadInt(std::string_view text, int low, int high, int& out) {
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
  out = v;
  return true;
}

// A number as the C locale writes one ("-1.5", "2e3", "+7"); not "inf" or
// "nan", which are texts to a spreadsheet.
bool ReadNumber(std::string_view text, double& out) {
  // from_chars takes a leading minus but no plus, so "+7" has to reach it as "7".
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  const std::string_view digits = !text.empty() && text[0] == '-' ? text.substr(1) : text;
  // from_chars would itself accept "inf" and "nan"; asking for a digit or a point after the sign
  // keeps them out, while ".5" still passes.
  if (digits.empty() || !(std::isdigit(static_cast<unsigned char>(digits[0])) || digits[0] == '.'))
    return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // Trailing characters ("12 kg") or a value beyond a double's range ("1e999") make this false,
  // and the caller then goes on treating the word as a text.
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

int FormatCommand(int argc, const char* const* args) {
  TFormatOptions options;
  bool all_texts = false;
  // -1 means that no --id was given; ReadInt admits nothing below 0, so the two can't be confused.
  int id = -1;
  std::vector<std::string_view> operands;
  bool options_done = false;
  for (int i = 0; i < argc; ++i) {
    std::string_view a = args[i];
    // Options and operands may be mixed until "--". An empty word or a lone "-" is an operand, but
    // "-5" before "--" is taken for an option and refused.
    if (options_done || a.empty() || a[0] != '-' || a == "-") {
      operands.push_back(a);
      continue;
    }
    if (a == "--") {
      options_done = true;
    } else if (a == "--1904") {
      options.date1904 = true;
    } else if (a == "--text") {
      all_texts = true;
    } else if (a == "--width" || a == "--id") {
      if (i + 1 >= argc) return Usage(std::string(a) + " needs a number");
      std::string_view n = args[++i];
      if (a == "--width" ? !ReadInt(n, 0, 255, options.width) : !ReadInt(n, 0, 65535, id))
        return Usage(std::string(a) + " takes a whole number" + (a == "--width" ? " from 0 to 255" : "") +
                     ", not '" + std::string(n) + "'");
    } else {
      return Usage("unknown option '" + std::string(a) + "' (a VALUE that starts with '-' goes after '--')");
    }
  }
  std::shared_ptr<const TNumberFormat> format;
  std::string code_text;
  size_t first_value = 0;
  // With --id every operand is a VALUE, so first_value stays 0; otherwise operand 0 is the CODE
  // and the values start at 1.
  if (id >= 0) {
    format = TNumberFormat::BuiltIn(id);
    if (!format) {
      std::fprintf(stderr, "xlsdump: format: built-in format %d has no en-US code\n", id);
      return 1;
    }
  } else {
    if (operands.empty()) return Usage("needs a CODE (or --id N) and VALUEs");
    code_text = std::string(operands[0]);
    format = TNumberFormat::Compile(xls::Utf8ToWide(code_text));
    first_value = 1;
  }
  if (!format->Error().empty()) {
    std::fprintf(stderr, "xlsdump: format: '%s': %s\n", code_text.c_str(), format->Error().c_str());
    return 1;
  }
  // The lines are collected and written in one go after the last value. A CODE without values
  // prints nothing and returns 0, once it has compiled.
  std::string lines;
  for (size_t i = first_value; i < operands.size(); ++i) {
    const std::string_view v = operands[i];
    const std::u16string wide = xls::Utf8ToWide(v);
    double number = 0;
    // Text is the fallback: "1.5" becomes a number, "true" a boolean, "abc" stays a text, and with
    // --text all three do.
    TFormatValue value = TFormatValue::Text(wide);
    if (!all_texts) {
      if (ReadNumber(v, number))
        value = TFormatValue::Number(number);
      else if (xls::EqualsIgnoreAsciiCase(wide, u"TRUE") || xls::EqualsIgnoreAsciiCase(wide, u"FALSE"))
        value = TFormatValue::Boolean(xls::EqualsIgnoreAsciiCase(wide, u"TRUE"));
    }
    lines += xls::WideToUtf8(format->Format(value, options));
    lines += '\n';
  }
  // The flush belongs to the check: fwrite may only fill stdout's buffer, so a full disk can first
  // show up here.
  if (std::fwrite(lines.data(), 1, lines.size(), stdout) != lines.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "xlsdump: format: cannot write the output\n");
    return 1;
  }
  return 0;
}
