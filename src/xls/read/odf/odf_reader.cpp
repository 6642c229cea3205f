#include "xls/read/odf/odf_reader.h"

namespace xls {

// Detected and routed here already; the reader itself is still to come.
int ReadOdsWorkbook(const TXLSZipArchive& archive, IXLSReadTarget& target, std::string& error) {
  (void)archive, (void)target;
  error = "an OpenDocument spreadsheet, which is not read yet";
  return rrDamagedPart;
}

int ReadFlatOdsWorkbook(const TXmlByteSource& source, const std::string& name, IXLSReadTarget& target,
                        std::string& error) {
  (void)source, (void)name, (void)target;
  error = "a flat OpenDocument spreadsheet, which is not read yet";
  return rrDamagedPart;
}

}  // namespace xls
