#!/usr/bin/python3
"""Writes functions-xlwt.xls: formulas of the common function library, one
sheet per family, formulas in column A, the data they refer to from column D;
and functions-1904-xlwt.xls, date formulas in a workbook of the 1904 date
system.

python3-xlwt stores no results for formulas, so whatever a reader shows for
these cells is its own evaluation. The formulas are listed in
functions-formulas.tsv (sheet, cell, formula) beside the workbook for
make_functions_truth.py, which recalculates the workbook with two
independent programs.

Usage: make_functions_book.py OUTDIR
"""
import os
import sys

import xlwt
import xlwt.BIFFRecords as records
import xlwt.ExcelMagic as magic

# Functions newer than the file format travel as add-in names (EXTERNNAME in
# the add-in SUPBOOK); the spreadsheet writes the post-2003 ones with the
# "_xlfn." prefix, the old analysis add-ins by their plain names. xlwt
# knows the analysis ones; the newer four are added here.
NEWER = {
    "IFERROR": (-1, 2, 2, "V", "VV"),
    "COUNTIFS": (-1, 2, 30, "V", "RV+"),
    "SUMIFS": (-1, 3, 30, "V", "RRV+"),
    "AVERAGEIF": (-1, 2, 3, "V", "RVR"),
    "AVERAGEIFS": (-1, 3, 30, "V", "RRV+"),
}
magic.all_funcs_by_name.update(NEWER)
# Argument counts xlwt's table has narrower than the spreadsheet allows.
# xlwt builds CHOOSE's jump table (ptgAttr choose) with Python 2 strings;
# under another name CHOOSE is written as a plain variable-count call, which
# spreadsheets read the same.
magic.all_funcs_by_name["CHOOSEPLAIN"] = (100, 2, 30, "R", "VR+")
magic.all_funcs_by_name["FIXED"] = (14, 1, 3, "V", "VVV")

_externname_init = records.ExternnameRecord.__init__


def _externname(self, options=0, index=0, name=None, fmla=None):
    # xlwt under Python 3 passes the EXTERNNAME formula as str.
    if name in NEWER:
        name = "_xlfn." + name
    if isinstance(fmla, str):
        fmla = fmla.encode("latin-1")
    _externname_init(self, options, index, name, fmla)


records.ExternnameRecord.__init__ = _externname

BLANK = object()

# Each family: sheet name, data cells {(col letter, row): value}, formulas.
FAMILIES = []


def family(name, data, formulas):
    FAMILIES.append((name, data, formulas))


def column(letter, first_row, values):
    return {(letter, first_row + i): v for i, v in enumerate(values) if v is not BLANK}


# --- text -------------------------------------------------------------------
text_data = column("D", 1, [
    "Hello World",            # D1
    "  lots   of   space  ",  # D2
    "abc",                    # D3
    12.5,                     # D4
    "ABC",                    # D5
    BLANK,                    # D6
    True,                     # D7
    "a*b?c~d",                # D8
    "x\x07y\x1fz",            # D9
    45000.75,                 # D10
    0.5,                      # D11
    -1234.567,                # D12
])
family("Text", text_data, [
    'LEN(D1)', 'LEN(D6)', 'LEN(D4)', 'LEN("")', 'LEN(D7)',
    'LEFT(D1,5)', 'LEFT(D1)', 'LEFT(D1,0)', 'LEFT(D1,100)', 'LEFT(D4,2)', 'LEFT(D1,-1)',
    'RIGHT(D1,5)', 'RIGHT(D1)', 'RIGHT(D3,10)', 'RIGHT(D4,3)',
    'MID(D1,7,5)', 'MID(D1,20,3)', 'MID(D1,1,0)', 'MID(D1,0,2)', 'MID(D4,2,2)',
    'FIND("o",D1)', 'FIND("o",D1,6)', 'FIND("O",D1)', 'FIND("",D1)', 'FIND("z",D1)', 'FIND("o",D1,20)',
    'SEARCH("O",D1)', 'SEARCH("w*d",D1)', 'SEARCH("?o",D1)', 'SEARCH("~*",D8)', 'SEARCH("~?",D8)',
    'SEARCH("b?c",D8)', 'SEARCH("x",D1)', 'SEARCH("l",D1,5)', 'SEARCH("~~",D8)', 'SEARCH("*",D1)',
    'SUBSTITUTE(D1,"o","0")', 'SUBSTITUTE(D1,"o","0",2)', 'SUBSTITUTE(D1,"l","")', 'SUBSTITUTE(D1,"","x")',
    'SUBSTITUTE("aaa","a","b",4)', 'SUBSTITUTE("aaaa","aa","b")', 'SUBSTITUTE(D1,"o","0",0)',
    'REPLACE(D1,1,5,"Howdy")', 'REPLACE(D1,7,0,"big ")', 'REPLACE(D3,10,1,"x")', 'REPLACE(D3,0,1,"x")',
    'TRIM(D2)', 'TRIM(" a ")', 'TRIM(D4)',
    'PROPER("hello wORLD foo-bar o\'neil 2nd")', 'PROPER(D3)', 'PROPER("ab1cd éa")',
    'CONCATENATE(D3,"-",D4,"-",D7)', 'CONCATENATE(D6,"x")', 'CONCATENATE(D3)', 'D4&D3', 'D11&""',
    'TEXT(D4,"0.00")', 'TEXT(1234.567,"#,##0.0")', 'TEXT(0.25,"0%")', 'TEXT(D10,"yyyy-mm-dd")',
    'TEXT(D11,"hh:mm")', 'TEXT(D10,"dd/mm/yyyy hh:mm:ss")', 'TEXT(-5,"0.0;(0.0)")', 'TEXT(3.14159,"General")',
    'TEXT(0.0625,"[h]:mm")', 'TEXT(D3,"@")', 'TEXT(D4,"000")',
    'FIXED(1234.567)', 'FIXED(1234.567,1)', 'FIXED(1234.567,-2)', 'FIXED(1234.567,2,TRUE)', 'FIXED(-0.5,0)',
    'FIXED(D12,1)', 'FIXED(0.125,2)',
    'DOLLAR(1234.567)', 'DOLLAR(D12,1)', 'DOLLAR(1234.567,-2)', 'DOLLAR(0.5,0)',
    'VALUE("12.5")', 'VALUE(" 42 ")', 'VALUE("1,234.5")', 'VALUE("abc")', 'VALUE("1e3")', 'VALUE("50%")',
    'VALUE(D4)', 'VALUE("-7")', 'VALUE("")',
    'REPT("ab",3)', 'REPT("x",0)', 'REPT("x",-1)', 'REPT(D3,2.9)',
    'EXACT("abc",D3)', 'EXACT("abc",D5)', 'EXACT(D4,"12.5")', 'EXACT(D6,"")',
    'CHAR(65)', 'CHAR(97)', 'CHAR(0)', 'CHAR(256)', 'CHAR(48.7)',
    'CODE("A")', 'CODE(D1)', 'CODE("")', 'CODE(D4)',
    'CLEAN(D9)', 'CLEAN(D1)',
    'T(D3)', 'T(D4)', 'T(D7)', 'T(D6)',
    'N(D4)', 'N(D3)', 'N(D7)', 'N(D6)', 'N(D10)',
    'UPPER(D1)', 'LOWER(D5)', 'TEXT(D4,"")',
])

# --- math -------------------------------------------------------------------
math_data = {}
math_data.update(column("D", 1, [2.675, -2.5, 1234.5678, 10, 0.285, 1.005, 45.25]))
math_data.update(column("E", 1, [10, 5, 20, "10", BLANK, 15, -3, 0, 10, 7.5]))
math_data.update(column("F", 1, ["x", "y", "x", "apple", "banana", "X", "xyz", BLANK, "ax", "x"]))
math_data.update(column("G", 1, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]))
math_data.update(column("H", 1, [True, "a*c", "abc", "a~c", 3, "3", BLANK]))
family("Math", math_data, [
    'ROUND(D1,2)', 'ROUND(2.5,0)', 'ROUND(-2.5,0)', 'ROUND(D3,-2)', 'ROUND(D3,2)', 'ROUND(D5,2)',
    'ROUND(D6,2)', 'ROUND(D7,0)', 'ROUND(-0.5,0)', 'ROUND(D3,1.9)', 'ROUND(10^300,2)', 'ROUND(0.1+0.2,15)',
    'ROUNDUP(3.2,0)', 'ROUNDUP(-3.2,0)', 'ROUNDUP(3.14159,3)', 'ROUNDUP(31415.92654,-2)', 'ROUNDUP(0.3*3,1)',
    'ROUNDDOWN(3.7,0)', 'ROUNDDOWN(-3.7,0)', 'ROUNDDOWN(3.14159,3)', 'ROUNDDOWN(1.1*3,1)',
    'TRUNC(8.9)', 'TRUNC(-8.9)', 'TRUNC(3.14159,2)', 'TRUNC(1234.5,-2)',
    'CEILING(2.5,1)', 'CEILING(-2.5,-2)', 'CEILING(1.5,0.1)', 'CEILING(-2.5,2)', 'CEILING(2.5,-2)',
    'CEILING(0.234,0.01)', 'CEILING(5,0)',
    'FLOOR(2.5,1)', 'FLOOR(-2.5,-2)', 'FLOOR(1.58,0.1)', 'FLOOR(5,0)', 'FLOOR(-2.5,2)', 'FLOOR(2.5,-2)',
    'POWER(2,10)', 'POWER(2,0.5)', 'POWER(-8,1/3)', 'POWER(0,-1)', 'POWER(-2,3)', 'POWER(0,0)',
    'LOG(100)', 'LOG(8,2)', 'LOG(0)', 'LOG(10,1)', 'LOG(-1)',
    'PRODUCT(2,3,4)', 'PRODUCT(E1:E3)', 'PRODUCT(E1:E10)', 'PRODUCT(E5)', 'PRODUCT(2,"3")',
    'SUMPRODUCT(E1:E3,G1:G3)', 'SUMPRODUCT(E1:E10,G1:G10)', 'SUMPRODUCT(E1:E3)', 'SUMPRODUCT(E1:E3,G1:G4)',
    'SUMPRODUCT(D1:D3,G1:G3,G1:G3)',
    'SUMIF(E1:E10,">=10")', 'SUMIF(E1:E10,">=10",G1:G10)', 'SUMIF(F1:F10,"x",G1:G10)',
    'SUMIF(F1:F10,"x*",G1:G10)', 'SUMIF(F1:F10,"<>x",G1:G10)', 'SUMIF(E1:E10,10,G1:G10)',
    'SUMIF(E1:E10,"10",G1:G10)', 'SUMIF(E1:E10,D4,G1:G10)', 'SUMIF(F1:F10,"?",G1:G10)', 'SUMIF(E1:E10,"<5")',
    'SUMIF(F1:F10,"",G1:G10)', 'SUMIF(E1:E10,">=10",G5)',
    'COUNTIF(E1:E10,">5")', 'COUNTIF(E1:E10,"<0")', 'COUNTIF(F1:F10,"?")', 'COUNTIF(F1:F10,"*")',
    'COUNTIF(F1:F10,"")', 'COUNTIF(E1:E10,"")', 'COUNTIF(F1:F10,"=x")', 'COUNTIF(F1:F10,"<>")',
    'COUNTIF(F1:F10,">b")', 'COUNTIF(E1:E10,"<>10")', 'COUNTIF(E1:E10,10)', 'COUNTIF(E1:E10,"10")',
    'COUNTIF(E1:E10,"=10")', 'COUNTIF(H1:H7,TRUE)', 'COUNTIF(H1:H7,"a~*c")', 'COUNTIF(H1:H7,"a*c")',
    'COUNTIF(H1:H7,"a~~c")', 'COUNTIF(H1:H7,3)', 'COUNTIF(H1:H7,"<>3")', 'COUNTIF(E1:E10,">=7.5")',
    'COUNTIF(F1:F10,"<>x*")', 'COUNTIF(E1:E10,"=")', 'COUNTIF(E1:E10,">1e1")',
    'COUNTA(E1:E10)', 'COUNTA(F1:F10)', 'COUNTA(1,"a",TRUE)', 'COUNTA(H1:H7)',
    'COUNTBLANK(E1:E10)', 'COUNTBLANK(F1:G10)', 'COUNTBLANK(H1:H7)',
    'EVEN(1.5)', 'EVEN(3)', 'EVEN(-1)', 'EVEN(0)', 'EVEN(2)', 'ODD(1.5)', 'ODD(2)', 'ODD(-1)', 'ODD(0)',
    'ODD(-2.5)',
    'FACT(5)', 'FACT(0)', 'FACT(1.9)', 'FACT(-1)', 'FACT(170)', 'FACT(171)', 'FACT(20)',
    'RADIANS(180)', 'DEGREES(PI())', 'ASIN(1)', 'ACOS(-1)', 'ASIN(2)', 'ACOS(0.5)',
    'ATAN2(1,1)', 'ATAN2(-1,0)', 'ATAN2(0,0)', 'ATAN2(1,-1)',
    'AND(RAND()>=0,RAND()<1)', 'SQRT(-1)', 'INT(-2.5)', 'EXP(1)', 'LN(0)',
    # Whole columns: the cells past the sheet's last row count as blanks.
    'COUNTIF(E1:E65536,"")', 'COUNTIF(E1:E65536,"<>10")', 'COUNTBLANK(E1:E65536)',
    'SUMIF(F1:F65536,"x",G1:G65536)', 'SUMPRODUCT(E1:E65536,G1:G65536)', 'COUNTA(F1:F65536)',
])

# --- statistics -------------------------------------------------------------
stats_data = {}
stats_data.update(column("D", 1, [3, 1, 4, 1, 5, 9, 2, 6, 5, 3]))
stats_data.update(column("E", 1, [2, "x", True, BLANK, 4, 6]))
stats_data.update(column("F", 1, [10, 20, 20, 30, 30]))
stats_data.update(column("G", 1, [7]))
family("Stats", stats_data, [
    'MEDIAN(D1:D10)', 'MEDIAN(1,2,3)', 'MEDIAN(E1:E6)', 'MEDIAN(F1:F5,1)', 'MEDIAN(G1)',
    'LARGE(D1:D10,1)', 'LARGE(D1:D10,3)', 'LARGE(D1:D10,11)', 'LARGE(E1:E6,2)', 'LARGE(D1:D10,2.5)',
    'SMALL(D1:D10,2)', 'SMALL(D1:D10,10)', 'SMALL(D1:D10,0)', 'SMALL(E1:E6,1)',
    'RANK(5,D1:D10)', 'RANK(5,D1:D10,1)', 'RANK(1,D1:D10,1)', 'RANK(7,D1:D10)', 'RANK(D3,D1:D10)',
    'RANK(9,D1:D10,0)', 'RANK(1,D1:D10)', 'RANK(30,F1:F5,1)',
    'STDEV(D1:D10)', 'STDEVP(D1:D10)', 'VAR(D1:D10)', 'VARP(D1:D10)', 'STDEV(1)', 'VAR(E1:E6)',
    'STDEVP(G1)', 'VARP(2,4,"6")', 'STDEV(F1:F5)',
    'MODE(D1:D10)', 'MODE(F1:F5)', 'MODE(1,2,3)', 'MODE(E1:E6,2)',
    'AVERAGEA(E1:E6)', 'MAXA(E1:E6)', 'MINA(E1:E6)', 'AVERAGEA(1,TRUE)', 'MAXA(-1,FALSE)', 'MINA(D1:D10)',
    'AVERAGE(E1:E6)', 'MAX(E1:E6)', 'COUNT(E1:E6)', 'MEDIAN(D1:D65536)', 'LARGE(D1:D65536,2)',
])

# --- lookup -----------------------------------------------------------------
lookup_data = {}
lookup_data.update(column("D", 1, ["Key", 10, 20, 30, 30, 40, 50, 60]))
lookup_data.update(column("E", 1, ["Name", "ann", "bob", "cy", "dee", "eve", "fay", "gus"]))
lookup_data.update(column("F", 1, ["Score", 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5]))
lookup_data.update(column("H", 1, ["Fruit", "apple", "banana", "cherry", "date", "fig", "grape", "kiwi"]))
lookup_data.update(column("I", 1, ["No", 1, 2, 3, 4, 5, 6, 7]))
lookup_data.update(column("K", 1, ["Down", 70, 60, 50, 40, 40, 20, 10]))
lookup_data.update(column("L", 1, ["Marks", "a*b", "a?b", "axb", "a~b"]))
lookup_data.update(column("N", 1, ["Tens", 10, 20, 30, 40, 50, 60, 70]))
lookup_data.update(column("O", 1, ["Word", "one", "two", "three", "four", "five", "six", "seven"]))
lookup_data.update(column("P", 1, ["Fruit", "apple", "banana", "cherry", "date", "fig", "grape", "kiwi"]))
for i, letter in enumerate("DEFGHIJ"):
    lookup_data[(letter, 11)] = i + 1
    lookup_data[(letter, 12)] = "abcdefg"[i]
family("Lookup", lookup_data, [
    'VLOOKUP(30,D2:F8,2,FALSE)', 'VLOOKUP(30,D2:F8,2)', 'VLOOKUP(35,D2:F8,2,TRUE)', 'VLOOKUP(5,D2:F8,2)',
    'VLOOKUP(100,D2:F8,3)', 'VLOOKUP(35,D2:F8,2,FALSE)', 'VLOOKUP("CHERRY",H2:I8,2,FALSE)',
    'VLOOKUP("c*",H2:I8,2,FALSE)', 'VLOOKUP("d?te",H2:I8,2,0)', 'VLOOKUP("coconut",H2:I8,2)',
    'VLOOKUP(30,D2:F8,4)', 'VLOOKUP(30,D2:F8,0)', 'VLOOKUP(60,D2:F8,3,TRUE)', 'VLOOKUP("zz",H2:I8,2)',
    'VLOOKUP(10,D2:F8,1,FALSE)', 'VLOOKUP("30",D2:F8,2,FALSE)', 'VLOOKUP(20,D1:F8,2,TRUE)',
    'HLOOKUP(3,D11:J12,2,FALSE)', 'HLOOKUP(4.5,D11:J12,2)', 'HLOOKUP(0,D11:J12,2)', 'HLOOKUP(7,D11:J12,3)',
    'LOOKUP(35,D2:D8,E2:E8)', 'LOOKUP(35,D2:E8)', 'LOOKUP(4,D11:J12)', 'LOOKUP(1,D2:D8,E2:E8)',
    'LOOKUP("fig",H2:H8,I2:I8)', 'LOOKUP(99,D2:D8,F2:F8)',
    'MATCH(30,D2:D8,0)', 'MATCH(30,D2:D8)', 'MATCH(35,D2:D8,1)', 'MATCH("b*",H2:H8,0)',
    'MATCH("BANANA",H2:H8,0)', 'MATCH(99,D2:D8,0)', 'MATCH(45,K2:K8,-1)', 'MATCH(40,K2:K8,-1)',
    'MATCH(80,K2:K8,-1)', 'MATCH(5,K2:K8,-1)', 'MATCH("a~*b",L2:L5,0)', 'MATCH("a~?b",L2:L5,0)',
    'MATCH("a?b",L2:L5,0)', 'MATCH("a~~b",L2:L5,0)', 'MATCH(5,D2:D8)', 'MATCH(3,D11:J11,0)',
    'MATCH("e",D12:J12)', 'MATCH(60,D2:D8,1)',
    'INDEX(D2:F8,3,2)', 'INDEX(D2:D8,4)', 'INDEX(D11:J11,3)', 'INDEX(D2:F8,10,1)', 'SUM(INDEX(D2:F8,0,3))',
    'SUM(INDEX(D2:F8,2,0))', 'INDEX(D2:F8,1,4)', 'INDEX(D2:F8,2.7,1)',
    'CHOOSE(2,"a","b","c")', 'CHOOSE(4,"a","b")', 'SUM(CHOOSE(1,D2:D8,F2:F8))', 'CHOOSE(2.9,1,2,3)',
    'CHOOSE(0,1,2)',
    'ROW()', 'ROW(D5)', 'COLUMN(F1)', 'COLUMN()', 'ROW(D3:F9)', 'ROWS(D2:F8)', 'COLUMNS(D2:F8)',
    'ROWS(E5)', 'SUM(OFFSET(D2,1,0,3,1))', 'OFFSET(D2,2,1)', 'OFFSET(D2,-5,0)', 'SUM(OFFSET(D2:D3,1,1))',
    'OFFSET(D2,0,0,1,0)', 'SUM(OFFSET(D2,0,0,2,2))',
    'INDIRECT("E3")', 'INDIRECT("Text!D3")', 'INDIRECT("\'Math\'!G10")', 'SUM(INDIRECT("D2:D8"))',
    'INDIRECT("R3C5",FALSE)', 'INDIRECT("junk")', 'INDIRECT("$F$4")', 'SUM(INDIRECT("Stats!D1:D10"))',
    'ADDRESS(2,3)', 'ADDRESS(2,3,4)', 'ADDRESS(2,3,2)', 'ADDRESS(2,3,3)', 'ADDRESS(2,3,1,FALSE)',
    'ADDRESS(2,3,1,TRUE,"Sheet 2")', 'ADDRESS(1,256)', 'ADDRESS(0,1)', 'ADDRESS(2,28,4)',
    'ADDRESS(5,2,4,FALSE)', 'ADDRESS(3,1,1,TRUE,"Data")',
    # Sorted searches over columns that run on into blank cells.
    'VLOOKUP(65,N2:O40,2)', 'MATCH(60,N2:N100)', 'MATCH("kiwi",P2:P50)', 'MATCH(25,N2:N9999,1)',
    'VLOOKUP(5,N2:O40,2)', 'MATCH("zebra",P2:P65536)',
    # R1C1 texts, absolute and relative to the formula's cell (A100, A101).
    'SUM(INDIRECT("R2C4:R4C4",FALSE))', 'INDIRECT("R[-98]C[4]",FALSE)', 'INDIRECT("Text!R3C4",FALSE)',
    'ADDRESS(1,1,1,TRUE,"AB12")', 'ADDRESS(1,1,4,TRUE,"It\'s")', 'ADDRESS(1,1,1,TRUE,"2024")',
])

# --- information ------------------------------------------------------------
info_data = column("D", 1, [5, "5", True, BLANK, "abc", 0])
family("Info", info_data, [
    'ISERR(1/0)', 'ISERR(NA())', 'ISERR(5)', 'ISERROR(NA())', 'ISNA(NA())', 'ISNA(1/0)',
    'ISNUMBER(D1)', 'ISNUMBER(D2)', 'ISNUMBER(D3)', 'ISNUMBER(D4)', 'ISNUMBER(1/0)',
    'ISTEXT(D2)', 'ISTEXT(D1)', 'ISTEXT(D4)', 'ISNONTEXT(D4)', 'ISNONTEXT(D5)', 'ISNONTEXT(1/0)',
    'ISLOGICAL(D3)', 'ISLOGICAL(1)', 'ISLOGICAL(TRUE)', 'ISLOGICAL("TRUE")',
    'ISREF(D1)', 'ISREF(1)', 'ISREF(D1:D3)', 'ISREF(Text!D1)',
    'NA()', 'ERROR.TYPE(1/0)', 'ERROR.TYPE(NA())', 'ERROR.TYPE("a"+1)', 'ERROR.TYPE(1)', 'ERROR.TYPE(SQRT(-1))',
    'ERROR.TYPE(INDIRECT("junk"))', 'ERROR.TYPE(D1)',
    'TYPE(1)', 'TYPE("a")', 'TYPE(TRUE)', 'TYPE(1/0)', 'TYPE(D4)', 'TYPE(D2)',
    'ISBLANK(D4)', 'ISBLANK(D6)', 'IF(ISERROR(1/0),"bad","ok")', 'IF(ISNA(MATCH(9,D1:D6,0)),-1,0)',
])

# --- date and time ----------------------------------------------------------
date_data = column("D", 1, [61, 60, 59, 45000.75, 1, 0, 0.5208333333333334, 366, 45351, 45351.999988426])
family("Date", date_data, [
    'DATE(2024,2,29)', 'DATE(2023,2,29)', 'DATE(2024,13,1)', 'DATE(2024,0,1)', 'DATE(2024,1,0)',
    'DATE(99,1,1)', 'DATE(1900,2,29)', 'DATE(1900,3,1)', 'DATE(-1,1,1)', 'DATE(10000,1,1)', 'DATE(1900,1,1)',
    'DATE(2024,-13,1)', 'DATE(2024.9,1.5,1)', 'DATE(1899,12,31)',
    'TIME(12,30,0)', 'TIME(25,0,0)', 'TIME(0,90,0)', 'TIME(0,0,-1)', 'TIME(23,59,59)', 'TIME(1,-30,0)',
    'YEAR(D4)', 'MONTH(D4)', 'DAY(D4)', 'YEAR(D2)', 'MONTH(D2)', 'DAY(D2)', 'DAY(D3)', 'DAY(D1)', 'MONTH(D1)',
    'YEAR(D6)', 'MONTH(D6)', 'DAY(D6)', 'DAY(D5)', 'YEAR(D8)', 'DAY(-1)', 'YEAR(2958465)', 'YEAR(2958466)',
    'HOUR(D4)', 'MINUTE(D4)', 'SECOND(D4)', 'HOUR(D7)', 'MINUTE(D7)', 'SECOND(TIME(1,2,3))', 'HOUR(D10)',
    'MINUTE(D10)', 'SECOND(D10)', 'HOUR(-1)',
    'WEEKDAY(D4)', 'WEEKDAY(D4,2)', 'WEEKDAY(D4,3)', 'WEEKDAY(D5)', 'WEEKDAY(D2)', 'WEEKDAY(D1)',
    'WEEKDAY(D1,2)', 'WEEKDAY(D1,3)', 'WEEKDAY(D4,4)', 'WEEKDAY(D9,1)', 'WEEKDAY(D9,2)', 'WEEKDAY(D9,3)',
    'DATEVALUE("2024-03-15")', 'DATEVALUE("15-Mar-2024")', 'DATEVALUE("3/15/2024")', 'DATEVALUE("junk")',
    'DATEVALUE("2024-02-30")', 'DATEVALUE("1 January 2000")', 'DATEVALUE("2024-03-15 18:00")',
    'TIMEVALUE("12:30")', 'TIMEVALUE("6:45 PM")', 'TIMEVALUE("2024-03-15 06:00")', 'TIMEVALUE("18:30:15")',
    'TIMEVALUE("junk")', 'TIMEVALUE("12:00 AM")',
    'DAYS360(DATE(2024,1,31),DATE(2024,3,1))', 'DAYS360(DATE(2024,2,29),DATE(2024,3,31))',
    'DAYS360(DATE(2024,2,29),DATE(2024,3,31),TRUE)', 'DAYS360(DATE(2024,3,31),DATE(2024,1,1))',
    'DAYS360(DATE(2023,2,28),DATE(2023,3,31))', 'DAYS360(DATE(2024,1,30),DATE(2024,12,31))',
    'DAYS360(DATE(2024,1,31),DATE(2024,12,31),TRUE)', 'DAYS360(D4,D9)',
    'YEAR(NOW())>=2024', 'HOUR(NOW())<24', 'TODAY()=INT(NOW())', 'NOW()-TODAY()<1',
    'D4+1', 'D9-D4', 'DATE(2024,3,1)-DATE(2024,2,1)',
])

# --- add-in and newer functions ---------------------------------------------
addin_data = {}
addin_data.update(column("D", 1, [10, 5, 20, "10", BLANK, 15, -3, 0, 10, 7.5]))
addin_data.update(column("E", 1, ["x", "y", "x", "apple", "banana", "X", "xyz", BLANK, "ax", "x"]))
addin_data.update(column("F", 1, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]))
addin_data.update(column("G", 1, [45293, 45306]))  # holidays: 2024-01-02, 2024-01-15
family("AddIn", addin_data, [
    'IFERROR(1/0,"x")', 'IFERROR(5,"x")', 'IFERROR(NA(),0)', 'IFERROR(D4,"n")', 'IFERROR(D5,"n")',
    'IFERROR(VLOOKUP(99,D1:F10,2,FALSE),"none")',
    'EDATE(DATE(2024,1,31),1)', 'EDATE(DATE(2024,3,31),-1)', 'EDATE(DATE(2023,1,31),1)',
    'EDATE(DATE(2024,1,15),12)', 'EDATE(DATE(2024,1,15),1.9)',
    'EOMONTH(DATE(2024,1,15),0)', 'EOMONTH(DATE(2024,1,15),1)', 'EOMONTH(DATE(2024,1,15),-13)',
    'EOMONTH(DATE(2024,12,31),2)',
    'NETWORKDAYS(DATE(2024,1,1),DATE(2024,1,31))', 'NETWORKDAYS(DATE(2024,1,1),DATE(2024,1,31),G1:G2)',
    'NETWORKDAYS(DATE(2024,1,31),DATE(2024,1,1))', 'NETWORKDAYS(DATE(2024,1,6),DATE(2024,1,7))',
    'NETWORKDAYS(DATE(2024,1,2),DATE(2024,1,2),G1:G2)',
    'WORKDAY(DATE(2024,1,5),1)', 'WORKDAY(DATE(2024,1,5),-1)', 'WORKDAY(DATE(2024,1,1),10,G1:G2)',
    'WORKDAY(DATE(2024,1,6),0)', 'WORKDAY(DATE(2024,1,16),-5,G1:G2)',
    'COUNTIFS(D1:D10,">5",E1:E10,"x")', 'COUNTIFS(D1:D10,">5")', 'COUNTIFS(E1:E10,"x*",F1:F10,"<9")',
    'COUNTIFS(D1:D10,">5",E1:E5,"x")',
    'SUMIFS(F1:F10,D1:D10,">5",E1:E10,"x*")', 'SUMIFS(F1:F10,E1:E10,"x")', 'SUMIFS(F1:F10,D1:D10,"<>10")',
    'AVERAGEIF(D1:D10,">5")', 'AVERAGEIF(E1:E10,"x",F1:F10)', 'AVERAGEIF(D1:D10,">1000")',
    'AVERAGEIF(E1:E10,"?",D1:D10)', 'AVERAGEIFS(F1:F10,D1:D10,">5",E1:E10,"x")', 'AVERAGEIFS(F1:F10,D1:D10,"<0")',
])


# --- the 1904 date system, in a workbook of its own -------------------------
# Serial 0 is 1 January 1904; D2 is 15 March 2023 18:00, D3 29 February 2024.
DATES_1904 = [("Date1904", column("D", 1, [0, 43538.75, 43889, 1, "2023-03-15"]), [
    'DATE(2024,2,29)', 'DATE(1904,1,1)', 'DATE(1903,12,31)', 'DATE(1900,3,1)',
    'YEAR(D1)', 'MONTH(D1)', 'DAY(D1)', 'WEEKDAY(D1)', 'WEEKDAY(D3,2)',
    'YEAR(D2)', 'MONTH(D2)', 'DAY(D2)', 'HOUR(D2)', 'DAY(D3)', 'YEAR(D5)',
    'DATEVALUE("2024-03-15")', 'DATEVALUE("1904-01-02")', 'DAYS360(D2,D3)', 'D3-D2',
    'TEXT(D2,"yyyy-mm-dd hh:mm")', 'TEXT(D1,"d mmm yyyy")',
    'COUNTIF(D1:D3,">=2023-03-15")', 'YEAR(TODAY())>=2024', 'TODAY()-DATE(2024,1,1)>0',
    'EDATE(D3,12)', 'EOMONTH(D2,0)', 'WORKDAY(D3,1)', 'NETWORKDAYS(D2,D3)',
])]


def write_book(path, families=FAMILIES, dates_1904=False):
    book = xlwt.Workbook()
    book.dates_1904 = dates_1904
    listing = []
    for name, data, formulas in families:
        sheet = book.add_sheet(name)
        for (letter, row), value in sorted(data.items()):
            sheet.write(row - 1, ord(letter) - ord("A"), value)
        for i, text in enumerate(formulas):
            try:
                sheet.write(i, 0, xlwt.Formula(text.replace("CHOOSE(", "CHOOSEPLAIN(")))
            except Exception as e:
                raise SystemExit("%s!A%d %s: %s" % (name, i + 1, text, e))
            listing.append((name, "A%d" % (i + 1), text))
    book.save(path)
    return listing


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    listing = write_book(os.path.join(out, "functions-xlwt.xls"))
    listing += write_book(os.path.join(out, "functions-1904-xlwt.xls"), DATES_1904, dates_1904=True)
    with open(os.path.join(out, "functions-formulas.tsv"), "w", encoding="utf-8") as f:
        for sheet, cell, text in listing:
            f.write("%s\t%s\t=%s\n" % (sheet, cell, text))


if __name__ == "__main__":
    main()
