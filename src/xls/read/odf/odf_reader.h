// The OpenDocument spreadsheet reader: .ods (a ZIP archive whose
// content.xml holds the tables and styles.xml the named styles) and flat
// .fods (one XML document holding both), into the reader's target.
//
// No tree of the XML is built: each table becomes a worksheet in order,
// each cell a value through the target, with its cell style as a format
// code and an alignment. content.xml is inflated into memory (up to 256 MB;
// a larger one is streamed) and its tables, big ones cut into pieces of
// rows, parsed on up to four threads as they arrive, each into a log that
// goes to the target in the document's order, so the target is only ever
// called from the caller's thread.
// Repeated rows and columns are expanded only inside the model's extent
// (65,536 rows, 256 columns): a repeat beyond it costs nothing, and the
// cells left out are counted. Formulas are translated into the engine's
// text and handed over once every table is known (they may name a table
// that comes later), each with the value the document stores for it.
//
// Every failure (a part missing or damaged, XML that is not well formed or
// that declares entities) fails the whole read with a reason; the target
// may then hold part of the workbook, which the caller throws away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "xls/read/xlsread_result.h"
#include "xls/read/xlsread_target.h"
#include "xls/read/xml_stream.h"

namespace xls {

class TXLSZipArchive;

// Reads the spreadsheet in `archive`: rrOk, or rrDamagedPart with `error`
// naming the part and the place ("'content.xml', line 3, column 9: not
// well-formed"; "an OpenDocument spreadsheet without its content.xml").
int ReadOdsWorkbook(const TXLSZipArchive& archive, IXLSReadTarget& target, std::string& error);
// The same for a flat document, its bytes from `source`; `name` names it in
// errors.
int ReadFlatOdsWorkbook(const TXmlByteSource& source, const std::string& name, IXLSReadTarget& target,
                        std::string& error);
// A flat document in memory (tests, the fuzz target).
int ReadFlatOdsBytes(const char* data, size_t size, IXLSReadTarget& target, std::string& error);

}  // namespace xls
