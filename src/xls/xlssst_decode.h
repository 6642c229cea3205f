// Decoding of the shared string table (the SST record with its CONTINUE
// bodies) into plain texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "xls/xlsread_stream.h"

namespace xls {

// Decodes the SST group: `total` becomes the announced number of unique
// strings, and every string completed is appended to `strings` (string
// number n at index n - 1), counted in `read`. A string whose characters
// continue in the next CONTINUE body (each part with its own width) is
// assembled from its parts; formatting runs and phonetic data are skipped.
// Decoding stops when the bodies run out, whatever was announced, and never
// reads outside a body.
void DecodeSst(const TXLSBlobArray& group, std::vector<std::u16string>& strings, uint32_t& read,
               uint32_t& total);

// Appends `count` characters of 8 bits (through the ANSI code page) or of
// 16 bits from `p`.
void AppendChars(std::u16string& out, const uint8_t* p, size_t count, bool wide);

}  // namespace xls
