// The lookup functions. Empty so far: each handler comes with a row in the
// table below (see xlsfunc.h for how to add one).
#include "xls/formula/xlsfunc.h"

namespace xls {

void RegisterLookupFunctions(TXLSFunctionTable& table) { (void)table; }

}  // namespace xls
