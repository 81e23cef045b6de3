#pragma once
// Small figures shared by the benchmarks.

#include <algorithm>
#include <vector>

namespace benchsupport {

// The middle of the samples (the upper one of an even count); 0 for none.
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace benchsupport
