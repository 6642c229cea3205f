#include "xls/read/ooxml/ooxml_reader.h"

namespace xls {

int ReadOoxmlWorkbook(const TXLSZipArchive& archive, const std::string& workbook_part, IXLSReadTarget& target,
                      std::string& error) {
  (void)archive, (void)target;
  error = "'" + workbook_part + "': Office Open XML workbooks are not read yet";
  return rrDamagedPart;
}

}  // namespace xls
