// Statistics over the numbers a function's arguments gave, in argument
// order. Functions that can fail return the error code (ErrorCode) or
// kNoError, with the result in `out`.
#pragma once

#include <cstdint>
#include <vector>

#include "xls/formula/functions_math.h"

namespace xls::fn {

// MEDIAN; reorders `values`. #NUM! without values.
int32_t Median(std::vector<double>& values, double& out);
// LARGE and SMALL: the k-th largest or smallest (k rounded up to a whole
// number); reorders `values`. #NUM! for k outside 1..count.
int32_t KthLargest(std::vector<double>& values, double k, bool smallest, double& out);
// RANK: 1 + the count of values greater (or, ascending, smaller) than
// `number`; #N/A when `number` is not among them.
int32_t Rank(const std::vector<double>& values, double number, bool ascending, double& out);
// VAR, VARP, STDEV, STDEVP: the sample (n - 1) or population (n) variance
// and its root. #DIV/0! with fewer than 2 (sample) or 1 (population) values.
int32_t Variance(const std::vector<double>& values, bool sample, bool root, double& out);
// MODE: the value seen most often, the first in argument order among equal
// counts; #N/A when no value repeats.
int32_t Mode(const std::vector<double>& values, double& out);

}  // namespace xls::fn
