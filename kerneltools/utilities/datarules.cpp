/*
 * Two checks on input records. interpolationOverflow slides a window of degree + 1 consecutive
 * epochs and reports the first window where the largest state component times a growth bound could
 * exceed the largest double. followsOnTheClock accepts a tick only if it comes strictly after the
 * last one.
 */
#include "datarules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kernelutilities {

std::optional<OverflowWindow> interpolationOverflow(const std::vector<double>& epochs,
                                                    const std::vector<std::array<double, 6>>& states, long degree)
{
    // Interpolating over a window of span D whose records lie at least d
    // apart multiplies a value by at most D (2D/d)^degree on the way.
    const std::size_t window = static_cast<std::size_t>(degree) + 1;
    const double largest = std::numeric_limits<double>::max();
    for (std::size_t first = 0; first + window <= epochs.size(); ++first) {
        const std::size_t last = first + window - 1;
        const double span = epochs[last] - epochs[first];
        double closest = span;
        OverflowWindow found{first, last, first, 0.0};
        for (std::size_t i = first; i <= last; ++i) {
            if (i > first)
                closest = std::min(closest, epochs[i] - epochs[i - 1]);
            for (double component : states[i])
                if (std::fabs(component) > found.biggest) {
                    found.biggest = std::fabs(component);
                    found.biggestAt = i;
                }
        }
        // For degree 2, span 10 and closest 5, growth is 10·4² = 160, so overflow means biggest >
        // max/160. Dividing the limit keeps the test itself from overflowing.
        double growth = std::max(span, 1.0);
        for (long k = 0; k < degree; ++k)
            growth *= 2.0 * span / closest;
        if (found.biggest > largest / growth)
            return found;
    }
    return std::nullopt;
}

bool followsOnTheClock(const std::vector<double>& ticks, double tick)
{
    // An empty list accepts any tick; a tick equal to the last one is refused.
    return ticks.empty() || tick > ticks.back();
}

} // namespace kernelutilities
