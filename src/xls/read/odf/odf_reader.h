// The OpenDocument spreadsheet reader (.ods in a ZIP, flat .fods): tables,
// rows and cells of content.xml, their data styles, into the read target.
#pragma once

#include <string>

#include "xls/read/xlsread_result.h"
#include "xls/read/xml_stream.h"

namespace xls {

class IXLSReadTarget;
class TXLSZipArchive;

// Reads the spreadsheet in `archive` into `target`: rrOk, or rrDamagedPart
// with `error` naming the part and the place.
int ReadOdsWorkbook(const TXLSZipArchive& archive, IXLSReadTarget& target, std::string& error);
// The same for a flat document, its bytes from `source`; `name` names it in
// errors.
int ReadFlatOdsWorkbook(const TXmlByteSource& source, const std::string& name, IXLSReadTarget& target,
                        std::string& error);

}  // namespace xls
