#ifndef TYPEFIVEKERNELS_H
#define TYPEFIVEKERNELS_H

// What the tests write into SPK and CK type 5 segments with the toolkit's
// writers: a circular orbit about the Sun 1 au out, a state an hour, and a
// turn about z of a milliradian a second, a record every 100 ticks of
// 1/32 s.

#include <cmath>
#include <vector>

namespace typefivekernels {

constexpr double sunGm = 1.32712440018e11; // km^3/s^2
constexpr double au = 1.495978707e8;       // km
constexpr double secondsPerTick = 1.0 / 32;

// n epochs an hour apart from `start`, and the states (six words each).
inline void circularOrbit(int n, double start, std::vector<double>* epochs, std::vector<double>* states)
{
    const double v = std::sqrt(sunGm / au);
    for (int i = 0; i < n; ++i) {
        const double a = v / au * 3600.0 * i;
        epochs->push_back(start + 3600.0 * i);
        states->insert(states->end(), {au * std::cos(a), au * std::sin(a), 0, -v * std::sin(a), v * std::cos(a), 0});
    }
}

// The packets of CK type 5 `subtype` (0 to 3) for n records 100 ticks
// apart: Hermite packets hold the quaternion's rate of change after it,
// subtype 2 the angular velocity and its rate too, subtype 3 the angular
// velocity.
inline std::vector<double> turningPackets(int subtype, int n)
{
    static const int sizes[] = {8, 4, 14, 7};
    const int size = sizes[subtype];
    const double w = 1e-3; // rad/s
    std::vector<double> packets(size_t(n * size), 0.0);
    for (int i = 0; i < n; ++i) {
        double* p = packets.data() + i * size;
        const double turn = w * 100.0 * secondsPerTick * i;
        p[0] = std::cos(turn / 2);
        p[3] = std::sin(turn / 2);
        if (subtype == 0 || subtype == 2) {
            p[4] = -std::sin(turn / 2) * w / 2;
            p[7] = std::cos(turn / 2) * w / 2;
        }
        if (subtype >= 2)
            p[subtype == 2 ? 10 : 6] = w;
    }
    return packets;
}

} // namespace typefivekernels

#endif
