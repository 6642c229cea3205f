#!/usr/bin/python3
"""Builds functions-truth.tsv from two independent recalculations of
functions-xlwt.xls (LibreOffice and Gnumeric, both saved as .xlsx and read
with openpyxl).

Usage: make_functions_truth.py FORMULAS.tsv LIBREOFFICE.xlsx[,...] GNUMERIC.xlsx[,...] OUT.tsv
(each program's recalculations of the workbooks, sheets found by name)

Each line of the result: sheet, cell, formula, expected value, note. A
value is written with its kind: n:<number>, s:<text>, b:TRUE/FALSE,
e:<error text>. Where the two programs agree the value is theirs; where
they differ the case is decided below by the spreadsheet's documented
behaviour, and the note gives both programs' answers.
"""
import datetime
import sys

import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904, to_excel

# Cases where the two programs differ, decided by the spreadsheet's
# documentation: formula -> (expected, why).
DECIDED = {}


def decide(formula, expected, why, sheet=None):
    DECIDED[(sheet, formula)] = (expected, why)


def decision(sheet, formula):
    # The 1904 workbook's formulas have decisions of their own.
    if sheet == "Date1904":
        return DECIDED.get((sheet, formula))
    return DECIDED.get((sheet, formula)) or DECIDED.get((None, formula))


# The 1900 date system counts 29 February 1900 as serial 60 (the bug kept
# for compatibility); serials below 61 are one day later than a calendar
# counted from 30 December 1899 gives.
decide("=DAY(D2)", "n:29", "serial 60 is 29 February 1900 in the 1900 date system")
decide("=MONTH(D2)", "n:2", "serial 60 is 29 February 1900")
decide("=DAY(D3)", "n:28", "serial 59 is 28 February 1900")
decide("=DAY(D5)", "n:1", "serial 1 is 1 January 1900")
decide("=YEAR(D6)", "n:1900", "serial 0 is 0 January 1900")
decide("=MONTH(D6)", "n:1", "serial 0 is 0 January 1900")
decide("=DAY(D6)", "n:0", "serial 0 is 0 January 1900")
decide("=DATE(1900,2,29)", "n:60", "29 February 1900 exists in the 1900 date system")
decide("=DATE(1900,1,1)", "n:1", "serial 1 is 1 January 1900")
decide("=WEEKDAY(D5)", "n:1", "serial 1 (1 January 1900) is a Sunday in the 1900 date system")
decide("=WEEKDAY(D2)", "n:4", "serial 60 continues the weekdays of serial 1")
decide("=ROUND(D1,2)", "n:2.68", "ROUND works on the decimal form: 2.675 rounds to 2.68")

# A truth value in a cell is a truth value, not the number 1: it counts as
# text for LEN and CONCATENATE ("TRUE") and is skipped by the statistics of
# a reference. (One of the programs reads such cells as numbers.)
decide("=LEN(D7)", "n:4", "a truth value shows as TRUE")
decide('=CONCATENATE(D3,"-",D4,"-",D7)', "s:abc-12.5-TRUE", "a truth value shows as TRUE")
decide("=MEDIAN(E1:E6)", "n:4", "truth values and texts in a reference are ignored")
decide("=SMALL(E1:E6,1)", "n:2", "truth values and texts in a reference are ignored")
decide("=VAR(E1:E6)", "n:4", "truth values and texts in a reference are ignored")
decide("=AVERAGE(E1:E6)", "n:4", "truth values and texts in a reference are ignored")
decide("=COUNT(E1:E6)", "n:3", "truth values in a reference are not counted")
decide("=ISNUMBER(D3)", "b:FALSE", "a truth value is not a number")
decide("=ISLOGICAL(D3)", "b:TRUE", "a truth value cell is logical")
decide("=TYPE(TRUE)", "n:4", "TYPE of a logical value is 4")
# Texts.
decide('=FIND("",D1)', "n:1", "an empty find_text matches at start_num")
decide('=TEXT(3.14159,"General")', "s:3.14159", "General shows up to 10 significant digits here")
decide("=DOLLAR(D12,1)", "s:($1,234.6)", "DOLLAR uses $#,##0.00_);($#,##0.00): negatives in parentheses")
decide("=CHAR(0)", "e:#VALUE!", "CHAR takes 1 to 255")
decide('=CODE("")', "e:#VALUE!", "CODE of an empty text is #VALUE!")
decide("=N(D6)", "n:0", "N of a blank cell is 0")
# Numbers.
decide("=ROUND(D5,2)", "n:0.29", "ROUND works on the decimal form: 0.285 rounds to 0.29")
decide("=ROUND(D6,2)", "n:1.01", "ROUND works on the decimal form: 1.005 rounds to 1.01")
decide("=CEILING(-2.5,2)", "n:-2", "a negative number with a positive significance rounds toward zero")
decide("=CEILING(2.5,-2)", "e:#NUM!", "a positive number with a negative significance is #NUM!")
decide("=FLOOR(5,0)", "e:#DIV/0!", "FLOOR with a significance of 0 is #DIV/0!")
decide("=FLOOR(-2.5,2)", "n:-4", "a negative number with a positive significance rounds away from zero")
decide("=FLOOR(2.5,-2)", "e:#NUM!", "a positive number with a negative significance is #NUM!")
decide("=POWER(-8,1/3)", "e:#NUM!", "a negative base with a fractional exponent is #NUM!")
decide("=POWER(0,-1)", "e:#DIV/0!", "zero to a negative power is #DIV/0!")
decide("=POWER(0,0)", "e:#NUM!", "0^0 is #NUM!")
decide("=LOG(0)", "e:#NUM!", "the logarithm of zero is #NUM!")
decide("=LOG(10,1)", "e:#DIV/0!", "a base of 1 divides by ln(1) = 0")
decide("=LOG(-1)", "e:#NUM!", "the logarithm of a negative number is #NUM!")
decide('=PRODUCT(2,"3")', "n:6", "text representations of numbers typed as arguments are counted")
decide('=VARP(2,4,"6")', "n:2.6666666666666665", "text representations of numbers typed as arguments are counted")
decide("=FACT(1.9)", "n:1", "a number that is not an integer is truncated")
decide("=FACT(-1)", "e:#NUM!", "FACT of a negative number is #NUM!")
decide("=FACT(171)", "e:#NUM!", "the result overflows")
decide("=ATAN2(0,0)", "e:#DIV/0!", "ATAN2(0,0) is #DIV/0!")
decide("=SQRT(-1)", "e:#NUM!", "SQRT of a negative number is #NUM!")
decide("=LN(0)", "e:#NUM!", "LN of zero is #NUM!")
# Criteria: equality with a number also matches texts that read as that
# number; "<>" is the complement of "=" over the whole range (blanks
# included) and keeps its wildcards.
decide("=SUMIF(E1:E10,10,G1:G10)", "n:14", "the text 10 matches the criterion 10")
decide("=SUMIF(E1:E10,D4,G1:G10)", "n:14", "the text 10 matches the criterion 10")
decide('=COUNTIF(E1:E10,"<>10")', "n:7", "<> is the complement of = over the whole range")
decide('=COUNTIF(E1:E65536,"<>10")', "n:65533", "<> is the complement of = over the whole range")
decide("=COUNTIF(E1:E10,10)", "n:3", "the text 10 matches the criterion 10")
decide("=COUNTIF(H1:H7,3)", "n:2", "the text 3 matches the criterion 3")
decide('=COUNTIF(H1:H7,"<>3")', "n:5", "<> is the complement of = over the whole range")
decide('=COUNTIF(F1:F10,"<>x*")', "n:5", "<> keeps its wildcards")
decide('=SUMIFS(F1:F10,D1:D10,"<>10")', "n:41", "<> is the complement of = over the whole range")
decide("=SUMIF(E1:E10,\">=10\",G5)", "n:22", "a sum range is taken with the shape of the criteria range")
# Statistics.
decide("=LARGE(D1:D10,11)", "e:#NUM!", "k beyond the count is #NUM!")
decide("=SMALL(D1:D10,0)", "e:#NUM!", "k below 1 is #NUM!")
decide("=MODE(D1:D10)", "n:3", "of several modes the first in the data")
decide("=MODE(1,2,3)", "e:#N/A", "no value repeats")
decide("=RANK(7,D1:D10)", "e:#N/A", "a number that is not in the list has no rank")
# Lookups.
decide("=VLOOKUP(30,D2:F8,4)", "e:#REF!", "a column beyond the table is #REF!")
decide('=VLOOKUP("30",D2:F8,2,FALSE)', "e:#N/A", "a text does not match a number")
decide("=HLOOKUP(7,D11:J12,3)", "e:#REF!", "a row beyond the table is #REF!")
decide("=INDEX(D11:J11,3)", "n:3", "one index into a single row picks the column")
decide("=INDEX(D2:F8,10,1)", "e:#REF!", "a row beyond the area is #REF!")
decide("=INDEX(D2:F8,1,4)", "e:#REF!", "a column beyond the area is #REF!")
decide("=SUM(INDEX(D2:F8,0,3))", "n:31.5", "row 0 is the whole column")
decide("=SUM(INDEX(D2:F8,2,0))", "n:22.5", "column 0 is the whole row")
decide("=OFFSET(D2,-5,0)", "e:#REF!", "a reference off the sheet is #REF!")
decide('=INDIRECT("Text!D3")', "s:abc", "A1 texts name other sheets with !")
decide("=INDIRECT(\"'Math'!G10\")", "n:10", "A1 texts name other sheets with !")
decide('=SUM(INDIRECT("Stats!D1:D10"))', "n:39", "A1 texts name other sheets with !")
decide('=ADDRESS(2,3,1,TRUE,"Sheet 2")', "s:'Sheet 2'!$C$2", "the sheet is joined with !")
decide('=ADDRESS(3,1,1,TRUE,"Data")', "s:Data!$A$3", "the sheet is joined with !")
decide('=ADDRESS(1,1,1,TRUE,"AB12")', "s:'AB12'!$A$1", "a sheet name that reads as a cell is quoted")
decide('=ADDRESS(1,1,4,TRUE,"It\'s")', "s:'It''s'!A1", "an apostrophe in a quoted sheet name is doubled")
decide('=ADDRESS(1,1,1,TRUE,"2024")', "s:'2024'!$A$1", "a sheet name starting with a digit is quoted")
# Information.
decide("=ERROR.TYPE(SQRT(-1))", "n:6", "#NUM! is error type 6")
# Dates.
decide("=DATE(-1,1,1)", "e:#NUM!", "a year below 0 is #NUM!")
decide("=DATE(10000,1,1)", "e:#NUM!", "a year of 10000 or more is #NUM!")
decide("=DATE(1899,12,31)", "n:693962", "a year from 0 to 1899 is added to 1900: 3799-12-31")
decide("=TIME(0,0,-1)", "e:#NUM!", "a negative time is #NUM!")
decide("=TIME(1,-30,0)", "n:0.020833333333333332", "the parts are added before the check: 0:30")
decide("=YEAR(D2)", "n:1900", "serial 60 is 29 February 1900")
decide("=DAY(-1)", "e:#NUM!", "a negative serial is #NUM!")
decide("=HOUR(-1)", "e:#NUM!", "a negative serial is #NUM! for the time parts as for the date parts")
decide("=YEAR(2958466)", "e:#NUM!", "serials after 9999-12-31 are #NUM!")
decide("=WEEKDAY(D4,4)", "e:#NUM!", "return types other than 1, 2, 3 (and 11-17) are #NUM!")
decide('=DATEVALUE("1 January 2000")', "n:36526", "day, month name and year are a date")
decide("=DAYS360(DATE(2024,2,29),DATE(2024,3,31))", "n:30",
       "US method: a start on the last day of February counts as the 30th")
decide("=DAYS360(DATE(2024,3,31),DATE(2024,1,1))", "n:-89", "US method: a start on the 31st counts as the 30th")
decide("=DAYS360(DATE(2023,2,28),DATE(2023,3,31))", "n:30",
       "US method: a start on the last day of February counts as the 30th")
decide("=YEAR(NOW())>=2024", "b:TRUE", "a comparison gives a truth value")
decide("=HOUR(NOW())<24", "b:TRUE", "a comparison gives a truth value")
decide("=TODAY()=INT(NOW())", "b:TRUE", "a comparison gives a truth value")
decide("=NOW()-TODAY()<1", "b:TRUE", "a comparison gives a truth value")
# Add-in functions.
decide("=NETWORKDAYS(DATE(2024,1,31),DATE(2024,1,1))", "n:-23", "a start after the end counts negative")
decide('=IFERROR(D5,"n")', "n:0", "a blank cell as a value is 0")
# The 1904 date system has no serials before 1 January 1904.
decide("=DATE(1903,12,31)", "e:#NUM!", "dates before 1904-01-01 have no serial in the 1904 system", "Date1904")
decide("=DATE(1900,3,1)", "e:#NUM!", "dates before 1904-01-01 have no serial in the 1904 system", "Date1904")
decide("=YEAR(TODAY())>=2024", "b:TRUE", "a comparison gives a truth value", "Date1904")
decide("=TODAY()-DATE(2024,1,1)>0", "b:TRUE", "a comparison gives a truth value", "Date1904")
# Not documented and the two programs differ: left unchecked.
UNCHECKED = {
    "=LARGE(D1:D10,2.5)": "how a fractional k is taken is not documented",
    "=MATCH(40,K2:K8,-1)": "which of equal values a descending search finds is not documented",
}


def typed(cell, date1904=False):
    value = cell.value
    if value is None:
        return "s:"
    if cell.data_type == "e":
        return "e:" + str(value)
    if isinstance(value, bool):
        return "b:" + ("TRUE" if value else "FALSE")
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
        value = to_excel(value, epoch=CALENDAR_MAC_1904) if date1904 else to_excel(value)
    if isinstance(value, (int, float)):
        return "n:" + repr(float(value)).removesuffix(".0") if float(value).is_integer() else "n:" + repr(value)
    return "s:" + str(value)


def same(a, b):
    if a == b:
        return True
    if a.startswith("n:") and b.startswith("n:"):
        x, y = float(a[2:]), float(b[2:])
        return abs(x - y) <= 1e-9 * max(1.0, abs(x), abs(y))
    return False


def clean(text):
    return text.replace("\t", "\\t").replace("\n", "\\n")


class Books:
    """Several recalculated workbooks, their sheets looked up by name."""

    def __init__(self, paths):
        self.books = [openpyxl.load_workbook(p, data_only=True) for p in paths.split(",")]

    def __getitem__(self, sheet):
        for book in self.books:
            if sheet in book.sheetnames:
                return book[sheet]
        raise KeyError(sheet)


def main():
    formulas, lo_path, gn_path, out_path = sys.argv[1:5]
    lo = Books(lo_path)
    gn = Books(gn_path)
    rows = []
    disagreements = 0
    with open(formulas, encoding="utf-8") as f:
        for line in f:
            sheet, cell, formula = line.rstrip("\n").split("\t")
            a = typed(lo[sheet][cell], sheet == "Date1904")
            b = typed(gn[sheet][cell], sheet == "Date1904")
            note = ""
            if formula in UNCHECKED:
                expected = "?"
                note = "LibreOffice %s, Gnumeric %s; %s" % (a, b, UNCHECKED[formula])
            elif decision(sheet, formula):
                expected, why = decision(sheet, formula)
                if not same(a, b) or not same(a, expected):
                    note = "LibreOffice %s, Gnumeric %s; %s" % (a, b, why)
            elif same(a, b):
                expected = a
            else:
                expected = "?"
                note = "LibreOffice %s, Gnumeric %s; undecided" % (a, b)
                disagreements += 1
            rows.append((sheet, cell, formula, expected, note))
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("# sheet\tcell\tformula\texpected\tnote\n")
        for row in rows:
            f.write("\t".join(clean(x) for x in row) + "\n")
    if disagreements:
        print("%d cases undecided" % disagreements, file=sys.stderr)


if __name__ == "__main__":
    main()
