#!/usr/bin/env python3
"""Writes reader-book.fods, the source of the reader's LibreOffice and
Gnumeric fixtures (see make_reader_books.sh): texts of both widths, long
shared strings that the writer splits over CONTINUE records, a date, a text
that starts with "=", a right-aligned cell, a formula, a merged area, a cell
note, header and footer sections, frozen panes, and a second sheet."""
import sys
from xml.sax.saxutils import escape

LONG8 = "0123456789" * 1000          # 10,000 8-bit characters
LONG16 = "\u0416\u03a9" * 2500       # 5,000 16-bit characters

def text(s, style=None):
    st = f' table:style-name="{style}"' if style else ""
    return f'<table:table-cell office:value-type="string"{st}><text:p>{escape(s)}</text:p></table:table-cell>'

def num(v):
    return f'<table:table-cell office:value-type="float" office:value="{v}"><text:p>{v}</text:p></table:table-cell>'

EMPTY = "<table:table-cell/>"

rows1 = [
    [text("Text"), text("Number"), text("Date"), text("Unicode")],
    [text("alpha"), num(1.5),
     '<table:table-cell table:style-name="ce_date" office:value-type="date" office:date-value="2008-01-01"><text:p>01.01.2008</text:p></table:table-cell>',
     text("\u03a9\u03bc\u03ad\u03b3\u03b1 \u0416")],
    [text("=not a formula"), num(-1), num(0.25), text(LONG8)],
    [text("right", "ce_end"),
     '<table:table-cell table:formula="of:=[.B2]+[.B3]" office:value-type="float" office:value="0.5"><text:p>0.5</text:p></table:table-cell>',
     EMPTY, text(LONG16)],
    ['<table:table-cell office:value-type="string" table:number-columns-spanned="2" table:number-rows-spanned="2"><text:p>merged</text:p></table:table-cell>',
     '<table:covered-table-cell/>', EMPTY, EMPTY],
    ['<table:covered-table-cell/>', '<table:covered-table-cell/>', EMPTY, EMPTY],
    ['<table:table-cell office:value-type="string"><office:annotation><dc:creator>t</dc:creator><text:p>a note</text:p></office:annotation><text:p>noted</text:p></table:table-cell>',
     EMPTY, EMPTY, EMPTY],
]

def table(name, rows):
    body = "".join("<table:table-row>" + "".join(r) + "</table:table-row>" for r in rows)
    return f'<table:table table:name="{name}"><table:table-column table:number-columns-repeated="4"/>{body}</table:table>'

DOC = f"""<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:dc="http://purl.org/dc/elements/1.1/"
 xmlns:config="urn:oasis:names:tc:opendocument:xmlns:config:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:settings>
  <config:config-item-set config:name="ooo:view-settings"><config:config-item-map-indexed config:name="Views"><config:config-item-map-entry>
   <config:config-item config:name="ViewId" config:type="string">view1</config:config-item>
   <config:config-item-map-named config:name="Tables"><config:config-item-map-entry config:name="Values">
    <config:config-item config:name="HorizontalSplitMode" config:type="short">2</config:config-item>
    <config:config-item config:name="VerticalSplitMode" config:type="short">2</config:config-item>
    <config:config-item config:name="HorizontalSplitPosition" config:type="int">1</config:config-item>
    <config:config-item config:name="VerticalSplitPosition" config:type="int">1</config:config-item>
    <config:config-item config:name="PositionRight" config:type="int">1</config:config-item>
    <config:config-item config:name="PositionBottom" config:type="int">1</config:config-item>
   </config:config-item-map-entry></config:config-item-map-named>
  </config:config-item-map-entry></config:config-item-map-indexed></config:config-item-set>
 </office:settings>
 <office:styles/>
 <office:automatic-styles>
  <number:date-style style:name="Ndate"><number:day number:style="long"/><number:text>.</number:text><number:month number:style="long"/><number:text>.</number:text><number:year number:style="long"/></number:date-style>
  <style:style style:name="ce_end" style:family="table-cell" style:parent-style-name="Default"><style:paragraph-properties fo:text-align="end"/></style:style>
  <style:style style:name="ce_date" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="Ndate"/>
  <style:page-layout style:name="pm1"/>
 </office:automatic-styles>
 <office:master-styles>
  <style:master-page style:name="Default" style:page-layout-name="pm1">
   <style:header><style:region-left><text:p>Left part</text:p></style:region-left><style:region-center><text:p>Centre part</text:p></style:region-center><style:region-right><text:p>Right part</text:p></style:region-right></style:header>
   <style:footer><style:region-center><text:p>Foot</text:p></style:region-center></style:footer>
  </style:master-page>
 </office:master-styles>
 <office:body><office:spreadsheet>
  {table("Values", rows1)}
  {table("Second", [[num(42)]])}
 </office:spreadsheet></office:body>
</office:document>
"""

with open(sys.argv[1], "w", encoding="utf-8") as f:
    f.write(DOC)
