// The spreadsheet library's exception type.
//
// The library reports its failures as integer status codes. A few failures
// are not statuses and abandon the whole operation instead: an ordering
// comparison against a blank cell, and floating-point domain, pole and
// overflow errors in formula arithmetic outside the guarded division and
// MOD. They reach the reader of the value as an XLSError, whose message says
// what went wrong ("Invalid floating point operation").
#pragma once

#include <stdexcept>
#include <string>

namespace xls {

class XLSError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace xls
