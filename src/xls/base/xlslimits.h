// The extent of a worksheet, shared by every layer: rows 0..MaxRow and
// columns 0..MaxCol, 0-based, so that a sheet is A1:IV65536.
#pragma once

#include <cstdint>

namespace xls {

inline constexpr int32_t MaxRow = 65535;
inline constexpr int32_t MaxCol = 255;

}  // namespace xls
