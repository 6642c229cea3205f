// The Office Open XML reader (.xlsx, .xlsm; Transitional and Strict):
// the workbook part and its relationships, shared strings, styles and the
// worksheets, streamed part by part into the read target.
#pragma once

#include <string>

#include "xls/read/xlsread_result.h"

namespace xls {

class IXLSReadTarget;
class TXLSZipArchive;

// Reads the workbook whose main part is `workbook_part` of `archive` into
// `target`: rrOk, or rrDamagedPart with `error` naming the part and the
// place (the target may then hold part of the workbook; the caller drops
// it).
int ReadOoxmlWorkbook(const TXLSZipArchive& archive, const std::string& workbook_part, IXLSReadTarget& target,
                      std::string& error);

}  // namespace xls
