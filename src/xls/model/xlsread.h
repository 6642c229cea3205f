// The workbook file reader: turns a workbook file into the workbook model.
// The file's bytes say what it is (read/format_detect.h), never its name:
// a BIFF5 or BIFF8 workbook inside a compound document, an Office Open XML
// workbook (.xlsx, .xlsm) or an OpenDocument spreadsheet (.ods, .fods).
//
// `TXLSWorkbook::Open` calls `ReadWorkbookFile`. For a compound document
// the reader opens it and its "Workbook" (else "Book") stream, calls the
// workbook's `Reset` only once both were found, then applies every record of
// the stream to the model in order. An XML workbook is read whole or not at
// all: on any failure the workbook is left reset, without sheets.
//
// Result codes (ReadResult, read/xlsread_result.h):
//     1  rrOk                success
//    -1  rrMalformed         malformed or truncated data (a record body
//                            shorter than its header says, a first BOF that
//                            is not a BIFF5/BIFF8 workbook-globals BOF, a
//                            FONT record whose length does not fit its name,
//                            a worksheet that does not begin where the sheet
//                            list places it: the error text says where)
//    -2  rrNotCompound       not a compound document (missing, unreadable,
//                            not a compound file)
//    -3  rrNoWorkbookStream  compound document without a workbook stream
//    -4  rrEncrypted         a compound document with an encrypted workbook
//    -5  rrBinaryWorkbook    a binary .xlsb workbook, which is not read
//    -6  rrNoWorkbookInZip   a ZIP file without a workbook
//    -7  rrDamagedPart       an .xlsx or .ods part missing, damaged or past
//                            the limits (the error text says which)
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
// `*error` (when given) gets the reader's own account of a failure where
// it has one (the part and place of an .xlsx or .ods that failed, the
// place of a sheet that is not where its workbook lists it).
int ReadWorkbookFile(TXLSWorkbook& book, const std::string& path, int* file_format = nullptr,
                     std::string* error = nullptr);

// The same for a compound document held in memory (tests, tools). The bytes
// are only read during the call.
int ReadWorkbookBytes(TXLSWorkbook& book, const uint8_t* data, size_t size, int* file_format = nullptr,
                      std::string* error = nullptr);

}  // namespace xls
