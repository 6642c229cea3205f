/*
 * Computes order statistics, rank, variance and mode over lists of numbers, returning an error
 * code or kNoError. On an error `out` is left unchanged. Median and KthLargest reorder the
 * caller's vector, while the others only read it.
 */
#include "xls/formula/functions_stats.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "xls/base/variant.h"

namespace xls::fn {

int32_t Median(std::vector<double>& values, double& out) {
  if (values.empty()) return ecNum;
  const size_t mid = values.size() / 2;
  // Partitions instead of sorting: everything before `mid` is now no larger than the element
  // there, so the lower middle value is the maximum of that part. For 4, 1, 3, 2 these are 3 and
  // 2, giving 2.5.
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
  const double upper = values[mid];
  if (values.size() % 2 == 1) {
    out = upper;
  } else {
    const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid));
    // Halving before adding avoids overflow with very large values.
    out = lower / 2 + upper / 2;
  }
  return kNoError;
}

int32_t KthLargest(std::vector<double>& values, double k, bool smallest, double& out) {
  if (!std::isfinite(k)) return ecNum;
  // A fractional rank rounds up, so 1.5 asks for the second value. An empty list fails the check
  // below for every rank.
  const double rank = std::ceil(k);
  if (rank < 1 || rank > static_cast<double>(values.size())) return ecNum;
  const size_t index = static_cast<size_t>(rank) - 1;
  const auto nth = values.begin() + static_cast<std::ptrdiff_t>(index);
  if (smallest) {
    std::nth_element(values.begin(), nth, values.end());
  } else {
    std::nth_element(values.begin(), nth, values.end(), std::greater<double>());
  }
  out = *nth;
  return kNoError;
}

int32_t Rank(const std::vector<double>& values, double number, bool ascending, double& out) {
  size_t before = 0;
  bool found = false;
  for (double v : values) {
    if (v == number) found = true;
    if (ascending ? v < number : v > number) ++before;
  }
  if (!found) return ecNA;
  // Equal values share a rank: 7 among 9, 7, 7, 5 in descending order has one value before it and
  // ranks 2.
  out = static_cast<double>(before + 1);
  return kNoError;
}

int32_t Variance(const std::vector<double>& values, bool sample, bool root, double& out) {
  const size_t n = values.size();
  if (n == 0 || (sample && n < 2)) return ecDiv0;
  // Two passes: the mean first, then the squared deviations, which keeps
  // the precision a running sum of squares loses on large values.
  double sum = 0;
  for (double v : values) sum += v;
  const double mean = sum / static_cast<double>(n);
  double squares = 0;
  for (double v : values) squares += (v - mean) * (v - mean);
  // For 1 and 3 the squares sum to 2, so the sample variance is 2 and the population variance 1.
  const double variance = squares / static_cast<double>(sample ? n - 1 : n);
  out = root ? std::sqrt(variance) : variance;
  return kNoError;
}

int32_t Mode(const std::vector<double>& values, double& out) {
  std::unordered_map<double, size_t> counts;
  counts.reserve(values.size());
  for (double v : values) ++counts[v];
  // Starting at 1 means a value must occur twice to count. Walking the list rather than the map,
  // with a strict comparison, gives ties to the value seen first: 3, 1, 1, 3 yields 3.
  size_t best = 1;
  bool found = false;
  for (double v : values) {
    const size_t count = counts[v];
    if (count > best) {
      best = count;
      out = v;
      found = true;
    }
  }
  return found ? kNoError : ecNA;
}

}  // namespace xls::fn
