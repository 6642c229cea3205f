// The workbook file reader: turns a BIFF5 or BIFF8 workbook (inside a
// compound document) into the workbook model.
//
// `TXLSWorkbook::Open` calls `ReadWorkbookFile`. The reader opens the
// compound document and its "Workbook" (else "Book") stream, calls the
// workbook's `Reset` only once both were found, then applies every record of
// the stream to the model in order.
//
// Result codes (ReadResult, read/xlsread_result.h):
//     1  rrOk                success
//    -1  rrMalformed         malformed or truncated data (a record body
//                            shorter than its header says, a first BOF that
//                            is not a BIFF5/BIFF8 workbook-globals BOF, a
//                            FONT record whose length does not fit its name)
//    -2  rrNotCompound       not a compound document (missing, unreadable,
//                            not a compound file)
//    -3  rrNoWorkbookStream  compound document without a workbook stream
//   100  rrStreamEnd         the stream ended inside a substream (an EOF
//                            record is missing)
// After -2 and -3 the workbook is untouched; after any other failure it
// holds what the records read before the stop created.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "xls/read/xlsread_result.h"

namespace xls {

class TXLSWorkbook;

// Reads the file at `path` (UTF-8) into `book`. On result 1 `*file_format`
// (when given) is 1 for BIFF5 and 2 for BIFF8, for the workbook's
// `FileFormat` and `OpenedFormat`; otherwise it is left alone.
int ReadWorkbookFile(TXLSWorkbook& book, const std::string& path, int* file_format = nullptr);

// The same for a compound document held in memory (tests, tools). The bytes
// are only read during the call.
int ReadWorkbookBytes(TXLSWorkbook& book, const uint8_t* data, size_t size, int* file_format = nullptr);

}  // namespace xls
