#ifndef DATARULES_H
#define DATARULES_H

// Rules on a kernel's records that the programs apply and the data-entry
// editors apply before them, stated once so that an editor refuses exactly
// what a program would.

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace kernelutilities {

// A window of records whose Lagrange interpolation would overflow: records
// `first` to `last`, the largest state component (`biggest`, in km or km/s)
// at record `biggestAt`.
struct OverflowWindow
{
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t biggestAt = 0;
    double biggest = 0.0;
};

// The first window of degree + 1 records (in time order, the epochs
// increasing) whose interpolation in a type-9 SPK could overflow, so that the
// kernel would read back as infinite or NaN; none when every window is safe.
std::optional<OverflowWindow> interpolationOverflow(const std::vector<double>& epochs,
                                                    const std::vector<std::array<double, 6>>& states, long degree);

// Whether a CK record on the spacecraft-clock tick `tick` can follow the
// records on `ticks`: a CK holds one record a tick, the ticks increasing.
bool followsOnTheClock(const std::vector<double>& ticks, double tick);

} // namespace kernelutilities

#endif
