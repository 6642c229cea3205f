"""Where LibreOffice and ssf show a case differently, which one follows
Excel's documented behaviour, and why. Read by make_numfmt_cases.py."""
from make_numfmt_cases import D1904, decide

# General in the standard column: Excel shows what fits 11 characters;
# LibreOffice's standard format ignores the column and shows up to 15
# digits (and writes a three-digit exponent).
GENERAL_COLUMN = "General in the standard column fits 11 characters; LibreOffice shows up to 15 digits"
for v in (123456789012, 0.0123456789, 1.23456789e-14, 0.00012345678, 1 / 3, -2 / 3):
    decide("General", v, "ssf", GENERAL_COLUMN)
decide("General", 1e20, "ssf", "Excel writes two exponent digits; LibreOffice three")

# Rounding: Excel rounds the 15-digit decimal form half away from zero.
ROUND = "halves round away from zero on the 15-digit decimal form; ssf rounds the binary double"
decide("0", -2.5, "lo", ROUND)
decide("0.00", 1.005, "lo", ROUND)
decide("0.00", -0.125, "lo", ROUND)
decide("0.00", 123456789012345678, "lo", "only 15 significant digits are shown, the rest are zeros")
decide("0%", -0.015, "lo", ROUND)
decide("#,##0.00", -0.001, "lo", "a value that shows as zero shows no minus (both programs agree on 0 of -0.4)")

# Placeholders.
decide("#.##", 0, "ssf", "the decimal point is always shown, even with no digit beside it")
decide("#.##", 12, "ssf", "the decimal point is always shown, even with no digit after it")
decide("0.#", 3, "ssf", "the decimal point is always shown, even with no digit after it")
for v in (1.5, 123.456):
    decide("???.??", v, "lo", "ssf does not read the code")
decide("0,000", 5, "lo", "ssf does not read the code")
decide("0.00E-00", 12345, "lo", "E- shows no sign for a positive exponent, and the exponent keeps its two 0s")
decide("0.00E-00", 0.00012, "lo", "the exponent keeps its two 0 placeholders")
decide("##0.0E+0", 999999, "lo", "999.9995E+3 rounds to 1000.0E+3, which is 1.0E+6; ssf keeps 100.0E+4")
decide("0.00e+00", 12345, "lo", "a lower-case e is the exponent too; ssf shows digits of its own")

# Fractions.
decide("# ??/??", 3.14159, "lo", "14/99 is nearer than 1/7; Excel shows the nearest fraction for the digits")
decide("??/??", 3.14159, "lo", "311/99 is nearer than 22/7")
decide("?/8", 0.3, "lo", "ssf does not read a fixed denominator without a whole part")
decide("0 ?/?", 0.25, "lo", "ssf does not read the code")
decide("# ?/4", 1.1, "ssf", "a fraction of zero becomes spaces as wide as the fraction (as '# ?/?' of 3)")
decide("# ?/2", 2.75, "ssf", "1.5/2 rounds half away from zero to 2/2, which is the next whole number")

# Fill without a width: nothing.
decide("*-0", 5, "lo", "without a column width a fill adds nothing")
decide("0*x", 5, "lo", "without a column width a fill adds nothing")

# Conditions keep the sign of a value they take, unless the condition is
# the usual [<0]; ssf shows the magnitude.
decide("[<=-1]0;[>=1]0;0.00", -5, "lo", "a section chosen by its condition shows the sign")
decide("[<1]0.00;0", -5, "lo", "a section chosen by its condition shows the sign")
# A value that the only number section's condition does not take shows in
# General (as Excel's own TEXT results in poi-FormatChoiceTests.xls).
for code, v in (('[<10]#" Wow"', 10), ('[=10]#" Wow"', 1), ('[<>10]#" Wow"', 10)):
    decide(code, v, "lo", "a value no section takes shows in General")

# General inside a section.
decide('General" kg"', 12.5, "lo", "General is a placeholder among the section's texts")
decide('"$"General', -3, "lo", "the minus goes before the section's text, as for any one-section code")
decide("0;-General", -2.5, "lo", "the negative section shows the magnitude")
decide("[$-409]0.00", 1.5, "lo", "[$-409] names only the locale, no symbol")

# The 1900 system as spreadsheets count it: day 60 is 29 February 1900.
LEAP = "the 1900 system counts 29 February 1900 (day 60); LibreOffice counts from 30 December 1899"
for v in (0, 1, 59, 60):
    decide("m/d/yyyy", v, "ssf", LEAP)
decide("d", 0, "ssf", LEAP)

# Clock seconds round to the nearest second (LibreOffice cuts them off).
SECONDS = "Excel rounds clock seconds; LibreOffice cuts them off"
decide("h:mm:ss AM/PM", 0.999, "ssf", SECONDS)
decide("mm:ss", 0.0123, "ssf", SECONDS)
decide("yyyy-mm-dd hh:mm:ss", 45000.123456, "ssf", SECONDS)
decide("h:mm:ss", 0.5 + 59.6 / 86400, "12:01:00", SECONDS + "; ssf does not carry the rounded second")
decide("mm:ss", 59.7 / 86400, "01:00", SECONDS + "; ssf does not carry the rounded second")

# A/P shows the letters in the case written.
decide("h A/P", 0.75, "ssf", "A/P shows A or P as written; LibreOffice writes p")
decide("h a/p", 0.25, "lo", "a/p shows a or p as written; ssf writes A")

# Names in other languages: ssf has English only; LibreOffice's names.
for code in ("[$-407]mmmm", "[$-407]mmm", "[$-407]dddd", "[$-407]ddd"):
    decide(code, 45000, "lo", "ssf has English names only")
for lcid in ("40C", "C0A", "410", "413", "416", "41D", "406", "414", "40B"):
    for code in ("dddd d mmmm yyyy", "mmm", "ddd"):
        decide("[$-%s]%s" % (lcid, code), 45000, "lo", "ssf has English names only")
decide("[$-407]mmmm", 45030, "lo", "ssf has English names only")
decide("[$-40C]mmmm", 45170, "lo", "ssf has English names only")
decide("[$-41D]mmmm", 45170, "lo", "ssf has English names only")

# Dates a spreadsheet cannot show fill the column with '#'; ssf shows
# nothing, LibreOffice shows them.
HASH = "###########"
decide("m/d/yyyy", -1, HASH, "a negative date shows as # across the (standard) column")
decide("m/d/yyyy", 2958466, HASH, "a date past 9999 shows as # across the column")
decide("h:mm", -0.5, HASH, "a negative time shows as # across the column")
decide("[h]:mm", -0.5, HASH, "a negative time shows as # across the column, elapsed too")

# A boolean is not a number: the format does not apply.
decide("0.00", True, "ssf", "a boolean shows TRUE or FALSE whatever the format; LibreOffice stores it as 1")
decide("General", False, "ssf", "a boolean shows TRUE or FALSE whatever the format")

# More codes from the wild.
decide("0 ??/??", 12.999, "lo", "ssf does not read the code")
decide("dd.mm.yyyy", 45000, "lo", "ssf does not read the code")
decide("[$-40B]d. mmmm yyyy", 45000, "lo", "ssf does not read the code; Finnish names the month beside a day")
decide("0.00 %", 0.5, "lo", "ssf does not read the code")
decide("%0", 0.5, "lo", "ssf does not read the code")
decide("yyy", 45000, "ssf", "three or more y show the four-digit year; LibreOffice shows 23y")
decide("ddddd", 45000, "ssf", "four or more d show the day's name")
decide("mmmmmm", 45000, "ssf", "six or more m show the month's name, as four do")
decide("[$-F400]h:mm:ss AM/PM", 0.25, "ssf", "the system time of en-US is h:mm:ss AM/PM")
decide("[s].00", 0.0001, "8.64", "0.0001 days are 8.64 seconds; LibreOffice shows the serial, ssf 9.64")
decide("0E+0", 12345, "lo", "no decimal placeholder, no decimals")
decide("00.00E+00", 12345, "lo", "two integer placeholders: the exponent is a multiple of two")
decide("###.##E+00", 0.00012345, "lo", "three integer placeholders: the exponent is a multiple of three")
decide("General", -0.000123456789, "ssf", GENERAL_COLUMN)
decide("General", 123456789.987654, "ssf", GENERAL_COLUMN)

# Language tags stand for their LCID (de-DE is 407); LibreOffice does not
# read them in an .xls and shows the serial, ssf shows English names.
decide("[$-de-DE]dddd", 45000, "Mittwoch", "de-DE names German days, as [$-407] does")
decide("[$-en-US]mmmm", 45000, "ssf", "en-US names English months")
decide("[$-fr-FR,1]mmmm", 45000, "mars", "fr-FR names French months, as [$-40C] does; ',1' is the calendar")
decide("[$-x-sysdate]dddd, mmmm dd, yyyy", 45000, "ssf", "the system's long date, en-US here")

# A mantissa without decimals to show shows no point either; ssf shows '#'
# decimals as zeros.
for code, v in (("###.##E+00", 0), ("###.##E+00", 1), ("#.##E+00", 12), ("##0.###E+0", 1000)):
    decide(code, v, "lo", "'#' decimals show no trailing zeros, and no point when none remain")
decide("[s].00", 1234.5678, "106666657.92", "1234.5678 days are 106666657.92 seconds; LibreOffice shows the serial")
decide("[$-F800]dddd, mmmm dd, yyyy", 44990, "lo",
       "[$-F800] asks for the system's long date (en-US: dddd, mmmm d, yyyy) whatever the code says after it")
