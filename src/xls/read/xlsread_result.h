// The results of reading a workbook: what the record loop, its sinks and
// the record handlers return, and what an open finally returns. The
// interfaces carry them as plain int32_t (an open's result is part of the
// workbook's interface); these are their names.
#pragma once

#include <cstdint>

namespace xls {

enum ReadResult : int32_t {
  // Read; from a handler or a sink: go on with the next record.
  rrOk = 1,
  // From the inline cell road only: not a record it takes, so the record
  // goes the general road.
  rrNotHandled = 0,
  // Malformed or truncated data: a record body shorter than its header
  // says, a first BOF that is not a BIFF5/BIFF8 workbook-globals BOF, a
  // FONT record whose length does not fit its name, a worksheet that does
  // not begin where the workbook's sheet list places it.
  rrMalformed = -1,
  // Not a compound document (missing, unreadable, not a compound file).
  rrNotCompound = -2,
  // A compound document without a workbook stream.
  rrNoWorkbookStream = -3,
  // A compound document holding an encrypted workbook (EncryptedPackage).
  rrEncrypted = -4,
  // A binary Open XML workbook (.xlsb), which is not read.
  rrBinaryWorkbook = -5,
  // A ZIP archive that holds no workbook (another kind of document).
  rrNoWorkbookInZip = -6,
  // An .xlsx or .ods workbook with a part that is missing, damaged or
  // breaks the limits; the reader's error text says which and where. The
  // workbook is left empty: nothing of a half-read file is used.
  rrDamagedPart = -7,
  // From the record loop: the stream ended. As an open's result: it ended
  // inside a substream (an EOF record is missing).
  rrStreamEnd = 100,
};

}  // namespace xls
