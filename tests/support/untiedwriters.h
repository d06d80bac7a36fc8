#ifndef UNTIEDWRITERS_H
#define UNTIEDWRITERS_H

// The toolkit's writers of SPK types 1, 19 and 21, CK type 6 and binary PCK
// types 3 and 20, which have no C wrapper, and the small sound files the
// tests write with them. The writers are called as translated from
// Fortran: every argument by address, integers as SpiceInt, and the length
// of each text argument after all the others (passed in a register, so a
// long serves whatever width the toolkit reads).

#include "spicetoolkit.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
int spkw01_(SpiceInt* handle, SpiceInt* body, SpiceInt* center, const char* frame, SpiceDouble* first,
            SpiceDouble* last, const char* segid, SpiceInt* n, const SpiceDouble* dlines, const SpiceDouble* epochs,
            long frameLength, long segidLength);
int spkw21_(SpiceInt* handle, SpiceInt* body, SpiceInt* center, const char* frame, SpiceDouble* first,
            SpiceDouble* last, const char* segid, SpiceInt* n, SpiceInt* dlsize, const SpiceDouble* dlines,
            const SpiceDouble* epochs, long frameLength, long segidLength);
int spkw19_(SpiceInt* handle, SpiceInt* body, SpiceInt* center, const char* frame, SpiceDouble* first,
            SpiceDouble* last, const char* segid, SpiceInt* nintvl, const SpiceInt* npkts, const SpiceInt* subtps,
            const SpiceInt* degres, const SpiceDouble* packts, const SpiceDouble* epochs, const SpiceDouble* ivlbds,
            SpiceInt* sellst, long frameLength, long segidLength);
int ckw06_(SpiceInt* handle, SpiceInt* inst, const char* ref, SpiceInt* avflag, SpiceDouble* first,
           SpiceDouble* last, const char* segid, SpiceInt* nmini, const SpiceInt* npkts, const SpiceInt* subtps,
           const SpiceInt* degres, const SpiceDouble* packts, const SpiceDouble* rates, const SpiceDouble* sclkdp,
           const SpiceDouble* ivlbds, SpiceInt* sellst, long refLength, long segidLength);
int ckw04b_(SpiceInt* handle, SpiceDouble* begtim, SpiceInt* inst, const char* ref, SpiceInt* avflag,
            const char* segid, long refLength, long segidLength);
int ckw04a_(SpiceInt* handle, SpiceInt* npkts, const SpiceInt* pktsiz, SpiceDouble* pktdat,
            const SpiceDouble* sclkdp);
int ckw04e_(SpiceInt* handle, SpiceDouble* endtim);
int pck03b_(SpiceInt* handle, const char* segid, SpiceInt* body, const char* frame, SpiceDouble* first,
            SpiceDouble* last, SpiceInt* chbdeg, long segidLength, long frameLength);
int pck03a_(SpiceInt* handle, SpiceInt* ncsets, const SpiceDouble* coeffs, const SpiceDouble* epochs);
int pck03e_(SpiceInt* handle);
int pckw20_(SpiceInt* handle, SpiceInt* clssid, const char* frame, SpiceDouble* first, SpiceDouble* last,
            const char* segid, SpiceDouble* intlen, SpiceInt* n, SpiceInt* polydg, const SpiceDouble* cdata,
            SpiceDouble* ascale, SpiceDouble* tscale, SpiceDouble* initjd, SpiceDouble* initfr, long frameLength,
            long segidLength);
}

namespace untiedwriters {

inline QByteArray path(const QString& folder, const char* name) { return QFile::encodeName(folder + '/' + name); }

constexpr char j2000[] = "J2000";

// Difference lines of a body 1 au from the Sun moving at 30 km/s, a record
// every 100 s, tables of `dimension` rows (SPK type 1: 15), integrated at
// order 3. Records of dimension 15 go to type 1, others to type 21.
inline void writeDifferenceLines(const QString& folder, const char* name, int dimension, int n)
{
    std::vector<double> lines, epochs;
    for (int i = 0; i < n; ++i) {
        const double last = 100.0 * (i + 1);
        lines.push_back(last);
        for (int k = 0; k < dimension; ++k)
            lines.push_back(10.0 * (k + 1));
        // x, vx, y, vy, z, vz at the record's end.
        const double reference[6] = {1.495978707e8, 0, 30.0 * last, 30, 0, 0};
        lines.insert(lines.end(), reference, reference + 6);
        for (int k = 0; k < 3 * dimension; ++k)
            lines.push_back(k % dimension < 3 ? 1e-3 : 0.0);
        const double orders[4] = {4, 3, 3, 3};
        lines.insert(lines.end(), orders, orders + 4);
        epochs.push_back(last);
    }
    SpiceInt handle = 0, body = -901, center = 10, count = n, size = 4 * dimension + 11;
    double first = 0, last = 100.0 * n;
    spkopn_c(path(folder, name).constData(), "lines", 0, &handle);
    if (dimension == 15)
        spkw01_(&handle, &body, &center, j2000, &first, &last, "1", &count, lines.data(), epochs.data(), 5, 1);
    else
        spkw21_(&handle, &body, &center, j2000, &first, &last, "21", &count, &size, lines.data(), epochs.data(), 5,
                2);
    spkcls_c(handle);
}

// Three intervals of an hour's states on a circular orbit about the Sun:
// Lagrange states (5), Hermite states with their derivatives (4), Hermite
// states alone (6), each of degree 3 and covering its interval.
inline void writeMiniSegmentStates(const QString& folder, const char* name)
{
    const double gm = 1.32712440018e11, r = 1.495978707e8, v = std::sqrt(gm / r);
    const SpiceInt counts[3] = {5, 4, 6}, subtypes[3] = {1, 0, 2}, degrees[3] = {3, 3, 3};
    std::vector<double> packets, epochs;
    double bounds[4] = {0};
    double t = 0;
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < counts[k]; ++i, t += 3600) {
            const double a = v / r * t;
            const double state[6] = {r * std::cos(a), r * std::sin(a), 0, -v * std::sin(a), v * std::cos(a), 0};
            packets.insert(packets.end(), state, state + 6);
            if (subtypes[k] == 0) {
                const double pull = -gm / (r * r * r);
                const double derivative[6] = {state[3], state[4], 0, pull * state[0], pull * state[1], 0};
                packets.insert(packets.end(), derivative, derivative + 6);
            }
            epochs.push_back(t);
        }
        t -= 3600; // the next interval starts at this one's last state
        bounds[k + 1] = t;
    }
    SpiceInt handle = 0, body = -919, center = 10, intervals = 3, later = 1;
    spkopn_c(path(folder, name).constData(), "mini", 0, &handle);
    spkw19_(&handle, &body, &center, j2000, &bounds[0], &bounds[3], "19", &intervals, counts, subtypes, degrees,
            packets.data(), epochs.data(), bounds, &later, 5, 2);
    spkcls_c(handle);
}

// Three intervals of pointing turning about z at a milliradian a second, a
// record every 100 ticks of 1/32 s: Lagrange quaternions (5), Hermite
// quaternions with their derivatives (4), Lagrange quaternions with the
// angular velocity (6).
inline void writeMiniSegmentPointing(const QString& folder, const char* name)
{
    const double w = 1e-3, tick = 1.0 / 32;
    const SpiceInt counts[3] = {5, 4, 6}, subtypes[3] = {1, 0, 3}, degrees[3] = {3, 3, 3};
    std::vector<double> packets, ticks;
    double bounds[4] = {1000};
    double t = 1000;
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < counts[k]; ++i, t += 100) {
            const double turn = w * tick * (t - 1000);
            packets.insert(packets.end(), {std::cos(turn / 2), 0, 0, std::sin(turn / 2)});
            if (subtypes[k] == 0)
                packets.insert(packets.end(), {-std::sin(turn / 2) * w / 2, 0, 0, std::cos(turn / 2) * w / 2});
            if (subtypes[k] == 3)
                packets.insert(packets.end(), {0, 0, w});
            ticks.push_back(t);
        }
        t -= 100;
        bounds[k + 1] = t;
    }
    const double rates[3] = {tick, tick, tick};
    SpiceInt handle = 0, inst = -906000, av = 1, intervals = 3, later = 1;
    ckopn_c(path(folder, name).constData(), "mini", 0, &handle);
    ckw06_(&handle, &inst, j2000, &av, &bounds[0], &bounds[3], "6", &intervals, counts, subtypes, degrees,
           packets.data(), rates, ticks.data(), bounds, &later, 5, 1);
    ckcls_c(handle);
}

// Pointing turning about (1, 1, 1) at 1e-5 rad a tick, in `n` packets of
// 100 ticks from tick 0 of three kinds in turn: coefficient counts of
// 2 (quaternion) and 1 (rate), 3 and 2, and 1 and 1, fitted at each packet's
// middle. The writer packs the packets in place in one call and so fills
// the second packet's midpoint and radius from that packet's coefficients,
// which the axis keeps positive: the file is taken as written.
inline void writeChebyshevPointing(const QString& folder, const char* name, int n)
{
    const double w = 1e-5, a = 1 / std::sqrt(3.0), radius = 50;
    const int quaternionCounts[3] = {2, 3, 1}, rateCounts[3] = {1, 2, 1};
    std::vector<double> packets, ticks;
    std::vector<SpiceInt> sizes;
    for (int i = 0; i < n; ++i) {
        const int kind = i % 3, nq = quaternionCounts[kind], nr = rateCounts[kind];
        const double middle = 100.0 * i + radius, half = w * middle / 2;
        const double value[4] = {std::cos(half), a * std::sin(half), a * std::sin(half), a * std::sin(half)};
        const double slope[4] = {-std::sin(half) * w / 2 * radius, a * std::cos(half) * w / 2 * radius,
                                 a * std::cos(half) * w / 2 * radius, a * std::cos(half) * w / 2 * radius};
        const size_t start = packets.size();
        packets.insert(packets.end(), {middle, radius});
        for (int k = 0; k < 7; ++k)
            packets.push_back(k < 4 ? nq : nr);
        for (int k = 0; k < 4; ++k) {
            for (int j = 0; j < nq; ++j)
                packets.push_back(j == 0 ? value[k] : j == 1 ? slope[k] : 0);
        }
        for (int k = 0; k < 3; ++k) {
            for (int j = 0; j < nr; ++j)
                packets.push_back(j == 0 ? w * a : 0);
        }
        sizes.push_back(SpiceInt(packets.size() - start));
        ticks.push_back(100.0 * i);
    }
    SpiceInt handle = 0, inst = -904000, av = 1, count = n;
    double first = 0, last = 100.0 * n;
    ckopn_c(path(folder, name).constData(), "chebyshev", 0, &handle);
    ckw04b_(&handle, &first, &inst, j2000, &av, "4", 5, 1);
    ckw04a_(&handle, &count, sizes.data(), packets.data(), ticks.data());
    ckw04e_(&handle, &last);
    ckcls_c(handle);
}

// The orientation of body 3000 relative to J2000 turning at a steady rate
// about its pole: PCK type 3 in records of 100 s (angles and their rates,
// Chebyshev degree 2), PCK type 20 in records of a day (the rates, degree 3,
// with the angles at each record's middle).
inline void writeAngleChebyshev(const QString& folder, const char* type3, const char* type20)
{
    SpiceInt handle = 0, body = 3000, degree = 2, n = 3;
    double first = 0, last = 300;
    std::vector<double> records, starts;
    for (int i = 0; i < n; ++i) {
        const double middle = 50 + 100.0 * i, rate = 1e-4;
        const double angles[6][3] = {{0.1, 0, 0}, {0.2, 0, 0}, {rate * middle, rate * 50, 0},
                                     {0, 0, 0},   {0, 0, 0},   {rate, 0, 0}};
        records.insert(records.end(), {middle, 50});
        for (const auto& component : angles)
            records.insert(records.end(), component, component + 3);
        starts.push_back(100.0 * i);
    }
    pckopn_c(path(folder, type3).constData(), "angles", 0, &handle);
    pck03b_(&handle, "3", &body, j2000, &first, &last, &degree, 1, 5);
    pck03a_(&handle, &n, records.data(), starts.data());
    pck03e_(&handle);
    pckcls_c(handle);
    SpiceInt days = 4, rateDegree = 3;
    double length = 1, scale = 1, jd = 2451545.0, fraction = 0;
    last = 4 * 86400.0;
    std::vector<double> coefficients;
    for (int d = 0; d < days; ++d) {
        for (int c = 0; c < 3; ++c)
            coefficients.insert(coefficients.end(), {c == 2 ? 1e-4 : 0.0, 0, 0, 0, c == 2 ? 1e-4 * 86400 * (d + 0.5) : 0.1 * (c + 1)});
    }
    pckopn_c(path(folder, type20).constData(), "angles", 0, &handle);
    pckw20_(&handle, &body, j2000, &first, &last, "20", &length, &days, &rateDegree, coefficients.data(), &scale,
            &scale, &jd, &fraction, 5, 2);
    pckcls_c(handle);
}

} // namespace untiedwriters

#endif
