"""Writes .xlsx files by hand, in the folder given, with what spreadsheet
programs other than LibreOffice write and no stored results (LibreOffice's
recalculation gives their truth): shared formulas (a first cell with the
text and ref=, members naming it by si=), absolute and relative references
in them, cells and rows without r=, inline strings, rich text with a
phonetic run, _xHHHH_ escapes, ISO dates (t="d"), booleans and errors; and
the same workbook in Strict Open XML."""
import os
import sys
import zipfile

out = sys.argv[1]

MAIN_T = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL_T = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
MAIN_S = "http://purl.oclc.org/ooxml/spreadsheetml/main"
REL_S = "http://purl.oclc.org/ooxml/officeDocument/relationships"

SHEET = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="{main}" xmlns:r="{rel}"><sheetData>
<row r="1"><c r="A1" t="inlineStr"><is><t>Control</t></is></c><c r="D1"><v>1</v></c></row>
<row r="2"><c r="D2"><v>6</v></c></row>
<row r="3"><c r="D3"><v>5</v></c></row>
<row r="4"><c r="A4"><v>10</v></c><c r="B4"><f t="shared" ref="B4:B9" si="0">A4*2+$A$4</f></c>
<c r="C4"><f t="shared" ref="C4:D5" si="1">SUM($A$4:A4)</f></c><c r="D4"><f t="shared" si="1"/></c></row>
<row r="5"><c r="A5"><v>20</v></c><c r="B5"><f t="shared" si="0"/></c><c r="C5"><f t="shared" si="1"/></c>
<c r="D5"><f t="shared" si="1"/></c></row>
<row><c><v>30</v></c><c><f t="shared" si="0"/></c><c t="s"><v>0</v></c><c t="s"><v>1</v></c></row>
<row><c r="A7"><v>40</v></c><c r="B7"><f t="shared" si="0"/></c><c r="C7" t="b"><v>1</v></c>
<c r="D7" t="e"><v>#N/A</v></c></row>
<row r="8"><c r="A8" s="1" t="d"><v>2024-03-01T12:00:00</v></c><c r="B8"><f t="shared" si="0"/></c>
<c r="C8" t="inlineStr"><is><t>tab_x0009_under_x005F_x0041_</t></is></c><c r="D8"><f>IF(C7,"yes","no")</f></c></row>
<row r="9"><c r="A9"><v>0.5</v></c><c r="B9"><f t="shared" si="0"/></c><c r="C9"><f>COUNT(A4:A9)</f></c>
<c r="D9"><f>Other!A1&amp;"!"</f></c></row>
</sheetData></worksheet>"""
OTHER = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="{main}"><sheetData><row r="1"><c r="A1" t="s"><v>2</v></c></row></sheetData></worksheet>"""
STRINGS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<sst xmlns="{main}" count="3" uniqueCount="3"><si><t>plain</t></si>
<si><r><rPr><b/></rPr><t>rich </t></r><r><t xml:space="preserve">text</t></r><rPh sb="0" eb="1"><t>RICH</t></rPh></si>
<si><t>other</t></si></sst>"""
STYLES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="{main}"><numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy\\-mm\\-dd\\ hh:mm"/></numFmts>
<fonts count="1"><font><sz val="10"/><name val="Arial"/></font></fonts>
<fills count="1"><fill><patternFill patternType="none"/></fill></fills>
<borders count="1"><border/></borders><cellStyleXfs count="1"><xf/></cellStyleXfs>
<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="164" applyNumberFormat="1"/></cellXfs></styleSheet>"""
WORKBOOK = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="{main}" xmlns:r="{rel}"><sheets><sheet name="Board" sheetId="1" r:id="rId1"/>
<sheet name="Other" sheetId="2" r:id="rId2"/></sheets></workbook>"""
RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="{reltype}/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="{reltype}/worksheet" Target="worksheets/sheet2.xml"/>
<Relationship Id="rId3" Type="{reltype}/sharedStrings" Target="sharedStrings.xml"/>
<Relationship Id="rId4" Type="{reltype}/styles" Target="styles.xml"/></Relationships>"""
ROOT_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="{reltype}/officeDocument" Target="xl/workbook.xml"/></Relationships>"""
TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>
<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
<Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>
<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>
</Types>"""


def write(name, main, rel, reltype):
    parts = {
        "[Content_Types].xml": TYPES,
        "_rels/.rels": ROOT_RELS,
        "xl/workbook.xml": WORKBOOK,
        "xl/_rels/workbook.xml.rels": RELS,
        "xl/worksheets/sheet1.xml": SHEET,
        "xl/worksheets/sheet2.xml": OTHER,
        "xl/sharedStrings.xml": STRINGS,
        "xl/styles.xml": STYLES,
    }
    with zipfile.ZipFile(os.path.join(out, name), "w", zipfile.ZIP_DEFLATED) as z:
        for part, text in parts.items():
            info = zipfile.ZipInfo(part, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text.format(main=main, rel=rel, reltype=reltype))


write("handmade-shared.xlsx", MAIN_T, REL_T, REL_T)
write("handmade-strict.xlsx", MAIN_S, REL_S, REL_S)
