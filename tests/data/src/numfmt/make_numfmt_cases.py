#!/usr/bin/python3
"""Makes tests/xls/numfmt/numfmt_cases.inc, the table of format cases.

Every case is a format code and a value. Its expected text comes from two
independent programs: LibreOffice (an .xls written with xlwt, the code as
its FORMAT record, read by soffice and saved as CSV with the cell text as
shown) and npm ssf (SSF.format). Where they agree, that is the text. Where
they differ, DECIDED says which one follows Excel's documented behaviour and
why; a difference without a decision stops the script. A few cases need a
column width, which neither program applies: their text follows Excel's
documented rule for that width and they are listed in WIDTH_CASES with the
reason.

Usage: make_numfmt_cases.py [OUTPUT]   (needs soffice, node with ssf
installed in $SSF_DIR or /tmp/numfmt_ssf: `npm install ssf` there).
"""
import csv
import json
import os
import subprocess
import sys
import tempfile

import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", "..", ".."))
OUT = os.path.join(ROOT, "tests", "xls", "numfmt", "numfmt_cases.inc")
SSF_DIR = os.environ.get("SSF_DIR", "/tmp/numfmt_ssf")

D1904 = "1904"

# (code, value) or (code, value, D1904). A str value is a text cell.
CASES = [
    # General, the standard column of 11 characters.
    ("General", 0), ("General", 1), ("General", -1), ("General", 0.5), ("General", 123.456),
    ("General", 1234567890), ("General", 12345678901), ("General", 123456789012),
    ("General", 0.012345679), ("General", 0.0123456789), ("General", 1.23456789e-14),
    ("General", 1e20), ("General", -1e-5), ("General", 0.0001), ("General", 0.00012345678),
    ("General", 1 / 3), ("General", -2 / 3), ("General", 100000),
    ("General", 0.1 + 0.2), ("General", 1e100), ("General", -1234.5678), ("General", "text"),
    # Fixed decimals and rounding on the 15-digit form, half away from zero.
    ("0", 0), ("0", 0.5), ("0", 1.5), ("0", 2.5), ("0", -2.5), ("0", -0.4), ("0", 1234567.5),
    ("0.00", 1.005), ("0.00", 2.675), ("0.00", 0.125), ("0.00", -0.125), ("0.00", 0),
    ("0.00", 1e15), ("0.00", 123456789012345678), ("0.000", 0.0005), ("0.0", 0.05),
    ("#,##0", 1234.5), ("#,##0", 0), ("#,##0", -1234567), ("#,##0.00", 1234567.891),
    ("#,##0.00", -0.001), ("#,###", 0), ("#.##", 0), ("#.##", 1.5), ("#.##", 12), ("0.#", 3),
    ("0.0#", 1.5), ("0.0#", 1.234), ("???.??", 1.5), ("???.??", 123.456), ("00000", 123),
    ("000-00-0000", 123456789), ("(###) ###-####", 5551234567), (".00", 12.5), (".00", 0.5),
    ("0,000", 5),
    # Percent and scaling by commas.
    ("0%", 0.5493), ("0.00%", 0.12345), ("0%", -0.015), ("0.0%", 1),
    ("#,##0,", 1234567), ("0.0,,", 12345678), ('#,##0.0,,"M"', 12345678), ('0,"K"', 1500),
    # Scientific.
    ("0.00E+00", 12345), ("0.00E+00", 0.00012), ("0.00E+00", 0), ("0.00E+00", -12345),
    ("0.00E+00", 9.999), ("0.00E-00", 12345), ("0.00E-00", 0.00012), ("0.0E+0", 1e100),
    ("##0.0E+0", 12345), ("##0.0E+0", 0.001), ("##0.0E+0", 1), ("##0.0E+0", 123456789),
    ("##0.0E+0", 999999), ("0.00e+00", 12345), ("#0.0E+0", 12345),
    # Fractions.
    ("# ?/?", 1.5), ("# ?/?", 3), ("# ?/?", 0.5), ("# ?/?", 0), ("# ?/?", -1.25), ("# ?/?", 3.14159),
    ("# ??/??", 3.14159), ("# ??/??", 0.333), ("# ??/??", 2.999), ("?/?", 1.5), ("??/??", 3.14159),
    ("?/8", 0.3), ("# ?/8", 1.3), ("# ??/100", 2.347), ("# ?/4", 1.1), ("# ???/???", 0.1234567),
    ("0 ?/?", 0.25), ("# ?/2", 2.75),
    # Literals, padding, fill.
    ('0 "kg"', 5), ("0\\%", 5), ("\\$0.00", 5), ("0.00_);(0.00)", 5), ("0.00_);(0.00)", -5),
    ("$#,##0.00", 1234.5), ("$#,##0.00", -1234.5), ("*-0", 5), ("0*x", 5), ('"+"0;"-"0;"="', -3),
    ("0 ;-0 ", 7), ("!0!", 1), ("^0~", 2), ("{0}", 3), ("<0>", 4), ("&0'", 5), ("=0", 6),
    ('"Yes"', 5), ('"Yes"', -5), ('"Yes";"No"', -5), (";;;", 5), (";;;", "hidden"),
    # Sections.
    ("0;-0;\"zero\";\"t:\"@", 5), ("0;-0;\"zero\";\"t:\"@", -5), ("0;-0;\"zero\";\"t:\"@", 0),
    ("0;-0;\"zero\";\"t:\"@", "abc"), ("0.00;(0.00)", -1.5), ("0.00;(0.00)", 0),
    ("0;0;0", -3), ("0;\"neg\"", -3), ("[Red]0.00;[Blue]-0.00", -2), ("[Color12]0", 4),
    ("0;-0;;@", 0), ("@", 12), ("@", "text"), ('"Name: "@', "Ann"), ("0.00", "text"),
    ('0;0;0;"<"@">"', "x"),
    # Conditions.
    ('[>=1000]#,##0,"K";0', 123456), ('[>=1000]#,##0,"K";0', 999), ('[>=1000]#,##0,"K";0', -5000),
    ("[<=-1]0;[>=1]0;0.00", -5), ("[<=-1]0;[>=1]0;0.00", 5), ("[<=-1]0;[>=1]0;0.00", 0.5),
    ("[Red][<=100]0;[Blue][>100]0", 50), ("[Red][<=100]0;[Blue][>100]0", 150),
    ("[<1]0.00;0", 0.5), ("[<1]0.00;0", 5), ("[<1]0.00;0", -5), ("[>100]0.0;[<-100]0.0;0", -500),
    ("[=1]\"one\";0", 1), ("[=1]\"one\";0", 2), ("[<>0]0;\"nil\"", 0),
    ('[<10]#" Wow"', 10), ('[<10]#" Wow"', 1.5), ('[=10]#" Wow"', 1), ('[<>10]#" Wow"', 10),
    ('[>10]#" Big"', 11),
    # General inside a section.
    ('General" kg"', 12.5), ('"$"General', -3), ("0;-General", -2.5), ("[Blue]General", 1234),
    # Currency and locale prefixes.
    ("#,##0.00 [$€-407]", 1234.5), ("[$$-409]#,##0.00", 1234.5), ("[$€-1809]#,##0.00", -2),
    ("[$£-809]#,##0", 1000), ("[$-409]0.00", 1.5), ("[$CHF-807] 0.00", 3),
    # Dates and times.
    ("m/d/yyyy", 45000), ("m/d/yyyy", 0), ("m/d/yyyy", 1), ("m/d/yyyy", 59), ("m/d/yyyy", 60),
    ("m/d/yyyy", 61), ("m/d/yyyy", 2958465), ("m/d/yyyy", 36526.99999), ("d-mmm-yy", 45000),
    ("d-mmm", 45000), ("mmm-yy", 45000), ("mmmm", 45000), ("mmmmm", 45000), ("dddd", 45000),
    ("ddd", 45000), ("yyyy-mm-dd", 45000.5), ("yy", 36526), ("dd/mm/yyyy", 45000), ('"As of "mmmm dd', 45000),
    ("dddd, mmmm d, yyyy", 45000), ("d", 0), ("ddd", 1), ("ddd", 60), ("ddd", 61),
    ("h:mm AM/PM", 0.75), ("h:mm AM/PM", 0), ("h:mm AM/PM", 0.5), ("h:mm:ss AM/PM", 0.999),
    ("h:mm", 0.375), ("h:mm", 1.375), ("h:mm:ss", 0.5 + 1 / 86400), ("m/d/yyyy h:mm", 45000.25),
    ("mm:ss", 0.0123), ("[h]:mm:ss", 1.5), ("[h]:mm:ss", 0.0123), ("mm:ss.0", 0.0123),
    ("[mm]:ss", 0.5), ("[ss]", 0.01), ("[h]", 2.5), ("[hh]:mm", 0.1), ("hh:mm:ss.000", 0.123456789),
    ("h:mm:ss.00", 0.5), ("h A/P", 0.75), ("h a/p", 0.25), ("h AM/PM", 0.999), ("hh \"h\" mm \"m\"", 0.6),
    ("yyyy-mm-dd hh:mm:ss", 45000.123456), ("mm/dd", 45000), ("m", 45000), ("h:m", 0.5 + 5 / 1440),
    ("s", 0.5 + 7 / 86400), ("m:s", 0.5 + 7 / 86400), ("[m]", 1.5),
    # Clock seconds: spreadsheets that write .xls round them; see DECIDED.
    ("h:mm:ss", 0.5 + 59.6 / 86400), ("h:mm", 10 / 24 + 59.6 / 1440), ("mm:ss", 59.7 / 86400),
    # Names in other languages.
    ("[$-407]mmmm", 45000), ("[$-407]mmm", 45000), ("[$-407]dddd", 45000), ("[$-407]ddd", 45000),
    ("[$-40C]dddd d mmmm yyyy", 45000), ("[$-40C]mmm", 45000), ("[$-40C]ddd", 45000),
    ("[$-C0A]dddd d mmmm yyyy", 45000), ("[$-C0A]mmm", 45000), ("[$-C0A]ddd", 45000),
    ("[$-410]dddd d mmmm yyyy", 45000), ("[$-410]mmm", 45000), ("[$-410]ddd", 45000),
    ("[$-413]dddd d mmmm yyyy", 45000), ("[$-413]mmm", 45000), ("[$-413]ddd", 45000),
    ("[$-416]dddd d mmmm yyyy", 45000), ("[$-416]mmm", 45000), ("[$-416]ddd", 45000),
    ("[$-41D]dddd d mmmm yyyy", 45000), ("[$-41D]mmm", 45000), ("[$-41D]ddd", 45000),
    ("[$-406]dddd d mmmm yyyy", 45000), ("[$-406]mmm", 45000), ("[$-406]ddd", 45000),
    ("[$-414]dddd d mmmm yyyy", 45000), ("[$-414]mmm", 45000), ("[$-414]ddd", 45000),
    ("[$-40B]dddd d mmmm yyyy", 45000), ("[$-40B]mmm", 45000), ("[$-40B]ddd", 45000),
    ("[$-407]mmmm", 45030), ("[$-40C]mmmm", 45170), ("[$-41D]mmmm", 45170),
    # The 1904 system.
    ("m/d/yyyy", 0, D1904), ("m/d/yyyy", 1, D1904), ("m/d/yyyy", 43538, D1904),
    ("dddd", 0, D1904), ("yyyy-mm-dd h:mm", 1000.5, D1904), ("General", 1000.5, D1904),
    # Out of range dates.
    ("m/d/yyyy", -1), ("m/d/yyyy", 2958466), ("h:mm", -0.5), ("[h]:mm", -0.5),
    # More codes from the wild.
    ("?/?", 0), ("# ?/?", -0.5), ("# ?/?", 0.999), ("# ?/?", 1e-10), ("0 ??/??", 12.999),
    ("#,##0.00;[Red]-#,##0.00", -1234.5), ("0;(0)", -0.4), ("0;;0", -5), ("0.00;-0.00;;@", 0),
    ('_-* #,##0.00 €_-;-* #,##0.00 €_-;_-* "-"?? €_-;_-@_-', 1234.5),
    ('_-* #,##0.00 €_-;-* #,##0.00 €_-;_-* "-"?? €_-;_-@_-', -1234.5),
    ('_-* #,##0.00 €_-;-* #,##0.00 €_-;_-* "-"?? €_-;_-@_-', 0),
    ('_-* #,##0.00 €_-;-* #,##0.00 €_-;_-* "-"?? €_-;_-@_-', "x"),
    ("#,##0.00_);[Red](#,##0.00)", 0), ('[Blue]#,##0;[Red]-#,##0;"-"', 0),
    ("yyyy", 45000), ("YYYY-MM-DD", 45000), ("HH:MM:SS", 0.5), ("yyy", 45000), ("ddddd", 45000),
    ("mmmmmm", 45000), ("dd.mm.yyyy", 45000), ("d/m/yy h:mm AM/PM", 45000.99),
    ("[$-F800]dddd, mmmm dd, yyyy", 45000), ("[$-F400]h:mm:ss AM/PM", 0.25), ("[$-40B]d. mmmm yyyy", 45000),
    ("h:mm:ss.000", 0.5 + 0.0005 / 86400), ("[h]:mm", 1.99999), ("[m]:ss", 0.04), ("[s].00", 0.0001),
    ("mm:ss", 1.5), ("d", 45000.99999999), ("m/d/yyyy h:mm:ss", 45000.999999999),
    ("0.00%", 0.0005), ("#,##0.00 \\€", 5), ("0.000E+00", 1.23456e-300), ("0E+0", 12345),
    ("00.00E+00", 12345), ("###.##E+00", 0.00012345), ("###.##E+00", 0), ("###.##E+00", 1),
    ("#.##E+00", 12), ("0.E+00", 5), ("##0.###E+0", 1000), ("[s].00", 1234.5678),
    ("[$-F800]dddd, mmmm dd, yyyy", 44990),
    ('@" suffix"', "abc"), ('"pre"@', 5), ("General", 1234567.891), ("General", -0.000123456789),
    ("General", 1e-300), ("General", 123456789.987654), ("0.0", -0.04), ("000", -1), ("-0", 5), ("-0", -5),
    ("0.00 %", 0.5), ("%0", 0.5), ("[>=100][Red]0;[Blue]0", 150), ('[<0.5]"low";[>=0.5]"high"', 0.3),
    # Language tags in place of an LCID, as newer files write them.
    ("[$-de-DE]dddd", 45000), ("[$-en-US]mmmm", 45000), ("[$-fr-FR,1]mmmm", 45000),
    ("[$-x-sysdate]dddd, mmmm dd, yyyy", 45000), ("[$Fr.-100C]0", 5), ("[$USD] 0", 5),
    # Booleans and built-in texts.
    ("0.00", True), ("General", False),
]

# (code, value, width, expected, why): the column width rules.
WIDTH_CASES = [
    ("General", 0.153846, 6, "0.1538", "General in 6 characters: fewer decimals"),
    ("General", 1234567, 6, "1E+06", "General in 6 characters: scientific when the integer does not fit"),
    ("General", 3.14159, 6, "3.1416", "General in 6 characters"),
    ("General", 12345678, 6, "1E+07", "General in 6 characters"),
    ("General", 123456, 6, "123456", "an integer that fits"),
    ("General", -12345, 6, "-12345", "the minus takes one of the characters"),
    ("General", -123456, 6, "-1E+05", "the minus takes one of the characters"),
    ("General", 0.000012345, 6, "1E-05", "scientific keeps more digits than 0.0000"),
    ("General", 999999.5, 6, "1E+06", "rounding reaches a seventh digit"),
    ("General", 1e100, 4, "####", "no form fits: the column shows #"),
    ("0.00", 1234.5, 6, "######", "a formatted number that does not fit shows #"),
    ("0.00", 123.45, 6, "123.45", "exactly the width"),
    ("m/d/yyyy", 45000, 6, "######", "a date that does not fit shows #"),
    ("h:mm", 0.5, 6, "12:00", "a time that fits"),
    ("m/d/yyyy", -1, 6, "######", "a negative date shows # across the width"),
    ("*-0", 5, 6, "-----5", "the fill repeats up to the width"),
    ("0*x", 5, 4, "5xxx", "the fill repeats up to the width"),
    ('_("$"* #,##0_)', 5, 6, " $  5 ", "built-in 42's positive section: the fill is spaces"),
    ('"Name: "@', "Anne-Marie", 6, "Name: Anne-Marie", "a text is never replaced by #"),
    ("@*.", "ab", 6, "ab....", "a fill in a text section"),
]

# Where LibreOffice and ssf differ: (code, value, date1904) -> (follow, why),
# follow "lo", "ssf" or a text of its own.
DECIDED = {}


def key(case):
    return (case[0], repr(case[1]), len(case) > 2 and case[2] == D1904)


def decide(code, value, text, why, d1904=False):
    DECIDED[(code, repr(value), d1904)] = (text, why)


def run_ssf(cases):
    script = """
const SSF = require(process.argv[1] + '/node_modules/ssf');
const cases = JSON.parse(require('fs').readFileSync(0, 'utf8'));
const out = cases.map(([code, value, d1904]) => {
  try { return SSF.format(code, value, {date1904: d1904}); } catch (e) { return 'ERROR: ' + e.message; }
});
process.stdout.write(JSON.stringify(out));
"""
    payload = json.dumps([[c[0], c[1], len(c) > 2 and c[2] == D1904] for c in cases])
    res = subprocess.run(["node", "-e", script, SSF_DIR], input=payload, capture_output=True, text=True,
                         check=True)
    return json.loads(res.stdout)


def run_libreoffice(cases, work):
    """The shown text of every case, as LibreOffice reads an .xls of them."""
    shown = {}
    for d1904 in (False, True):
        rows = [c for c in cases if (len(c) > 2 and c[2] == D1904) == d1904]
        book = xlwt.Workbook()
        book.dates_1904 = d1904
        sheet = book.add_sheet("cases")
        styles = {}
        for i, c in enumerate(rows):
            code, value = c[0], c[1]
            if code not in styles:
                styles[code] = xlwt.easyxf(num_format_str=code)
            sheet.write(i, 0, value, styles[code])
        name = "cases1904" if d1904 else "cases1900"
        book.save(os.path.join(work, name + ".xls"))
        subprocess.run(["soffice", "--headless", "--convert-to",
                        "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true,false,false,-1",
                        "--outdir", work, os.path.join(work, name + ".xls")],
                       check=True, capture_output=True, env=dict(os.environ, HOME=work))
        path = [p for p in os.listdir(work) if p.startswith(name) and p.endswith(".csv")][0]
        with open(os.path.join(work, path), encoding="utf-8", newline="") as f:
            lines = list(csv.reader(f))
        for i, c in enumerate(rows):
            shown[key(c)] = lines[i][0] if i < len(lines) and lines[i] else ""
    return shown


def cpp_text(s):
    out = []
    for ch in s:
        o = ord(ch)
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch == "?":
            out.append("\\?")  # no trigraphs
        elif 0x20 <= o < 0x7F:
            out.append(ch)
        else:
            out.append("\\u%04x" % o)
    return 'u"' + "".join(out) + '"'


def cpp_value(v):
    if isinstance(v, bool):
        return "V::Boolean(%s)" % ("true" if v else "false")
    if isinstance(v, str):
        return "V::Text(%s)" % cpp_text(v)
    return "V::Number(%s)" % repr(float(v))


def main():
    import decisions  # noqa: F401  (fills DECIDED)
    out_path = sys.argv[1] if len(sys.argv) > 1 else OUT
    with tempfile.TemporaryDirectory() as work:
        lo = run_libreoffice(CASES, work)
    ssf = run_ssf(CASES)
    lines = []
    undecided = []
    for c, s in zip(CASES, ssf):
        k = key(c)
        l = lo[k]
        d1904 = k[2]
        note = ""
        if l == s:
            text = l
        elif k in DECIDED:
            follow, why = DECIDED[k]
            text = l if follow == "lo" else s if follow == "ssf" else follow
            note = "  // LibreOffice %s, ssf %s: %s" % (json.dumps(l, ensure_ascii=False),
                                                       json.dumps(s, ensure_ascii=False), why)
        else:
            undecided.append("%r %r: LibreOffice %r, ssf %r" % (c[0], c[1], l, s))
            continue
        lines.append("    {%s, %s, 0, %s, %s},%s" % (cpp_text(c[0]), cpp_value(c[1]),
                                                    "true" if d1904 else "false", cpp_text(text), note))
    if undecided:
        sys.stderr.write("undecided differences (add them to decisions.py):\n  " + "\n  ".join(undecided) + "\n")
        sys.exit(1)
    for code, value, width, text, why in WIDTH_CASES:
        lines.append("    {%s, %s, %d, false, %s},  // %s" % (cpp_text(code), cpp_value(value), width,
                                                            cpp_text(text), why))
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("// Made by tests/data/src/numfmt/make_numfmt_cases.py from LibreOffice's and npm ssf's\n"
                "// shown texts; edit the script, not this file.\n"
                "// clang-format off\n")
        f.write("\n".join(lines) + "\n")
        f.write("// clang-format on\n")


if __name__ == "__main__":
    sys.path.insert(0, HERE)
    sys.modules["make_numfmt_cases"] = sys.modules["__main__"]  # decisions.py fills this DECIDED
    main()
