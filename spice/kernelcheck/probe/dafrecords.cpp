#include "dafrecords.h"

#include "probesupport.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace kernelprobe {

namespace {

// Words read from the file at a time: big enough that the toolkit's reads
// cost little per word, small enough that memory stays flat.
constexpr long long chunkWords = 1 << 15;

// Blocks of a hundred records the toolkit evaluates at most per segment;
// beyond that many the blocks are spread evenly.
constexpr long long blocksEvaluated = 1000;

// No record of any real ephemeris is shorter, and no two of its states are
// closer (s); shorter ones only scale rounding up into garbage.
constexpr double shortestStep = 1e-6;

// The interpolation degrees the toolkit's writers and readers take for
// states (SPK types 8, 9, 12, 13); types 12 and 13 take odd ones only.
constexpr int lagrangeDegreeLimit = 27;

// The largest SPK Chebyshev record (words) the toolkit's readers hold: a
// larger one overruns a fixed buffer and crashes the process that reads it.
// Found by evaluating records of growing size: a record of 199 words reads,
// 200 crashes (a word of margin is kept). The binary PCK room is in
// dafrecords.h.
constexpr long long spkChebyshevRoom = 198;

bool whole(double value) { return std::isfinite(value) && value == std::floor(value); }

// Close enough for values the writers compute from the same numbers: a
// millionth of a record and a few roundings of the epoch.
bool agrees(double value, double expected, double scale)
{
    return std::fabs(value - expected) <= 1e-6 * scale + 8 * DBL_EPSILON * std::fabs(expected);
}

// Lengths that overflow no square on the way.
double length3(const double* v) { return std::hypot(v[0], std::hypot(v[1], v[2])); }

// A stretch of a segment's words read front to back a chunk at a time.
class WordStream
{
public:
    WordStream(SpiceInt handle, long long first, long long count)
        : m_handle(handle), m_next(first), m_last(first + count - 1),
          m_buffer(size_t(std::clamp<long long>(count, 1, chunkWords)))
    {
    }

    // The next n words, or null at the end of the stretch or when the
    // toolkit fails to read them.
    const double* take(long long n)
    {
        if (m_filled - m_at < n) {
            std::copy(m_buffer.begin() + m_at, m_buffer.begin() + m_filled, m_buffer.begin());
            m_filled -= m_at;
            m_at = 0;
            if ((long long)m_buffer.size() < n)
                m_buffer.resize(size_t(n));
            const long long want = std::min<long long>(m_last - m_next + 1, (long long)m_buffer.size() - m_filled);
            if (want > 0) {
                dafgda_c(m_handle, SpiceInt(m_next), SpiceInt(m_next + want - 1), m_buffer.data() + m_filled);
                if (failed_c())
                    return nullptr;
                m_next += want;
                m_filled += want;
            }
            if (m_filled - m_at < n)
                return nullptr;
        }
        const double* words = m_buffer.data() + m_at;
        m_at += n;
        return words;
    }

private:
    SpiceInt m_handle;
    long long m_next;
    long long m_last;
    std::vector<double> m_buffer;
    long long m_filled = 0;
    long long m_at = 0;
};

// The epochs of every `stride`-th record, and of the last.
struct Sampler
{
    Sampler(long long records, std::vector<double>* into)
        : n(records), stride(100 * std::max<long long>(1, ((records + 99) / 100 + blocksEvaluated - 1) / blocksEvaluated)),
          epochs(into)
    {
    }
    void offer(long long i, double epoch) const
    {
        if (i % stride == 0 || i == n - 1)
            epochs->push_back(epoch);
    }
    long long n;
    long long stride;
    std::vector<double>* epochs;
};

// What the checks of one segment share: where its words are, and the words
// of a refusal.
struct Words
{
    SpiceInt handle;
    std::string name;
    long long begin;
    long long size;

    std::string notFitting() const
    {
        return name + " has record words that do not fit its " + std::to_string(size) + " words";
    }
    std::string record(long long i, const std::string& what) const
    {
        return name + ", record " + std::to_string(i + 1) + ": " + what;
    }
    // The segment's last `count` words.
    bool trailer(int count, double* words) const
    {
        if (size < count)
            return false;
        dafgda_c(handle, SpiceInt(begin + size - count), SpiceInt(begin + size - 1), words);
        return !failed_c();
    }
    WordStream stream(long long offset, long long count) const { return WordStream(handle, begin + offset, count); }
    // Why a read of the words failed: the toolkit's message, or a stretch
    // that ended early.
    std::string unread() const { return failed_c() ? takeFailure() : notFitting(); }
};

std::string notFinite(const double* w, long long count)
{
    for (long long k = 0; k < count; ++k) {
        if (!std::isfinite(w[k]))
            return "it holds a word that is not a finite number (" + numberText(w[k]) + ")";
    }
    return std::string();
}

// Types whose records are not listed here: every word a finite number.
std::string checkFiniteWords(const Words& w)
{
    WordStream all = w.stream(0, w.size);
    for (long long done = 0; done < w.size;) {
        const long long n = std::min(chunkWords, w.size - done);
        const double* words = all.take(n);
        if (!words)
            return w.unread();
        for (long long k = 0; k < n; ++k) {
            if (!std::isfinite(words[k]))
                return w.name + ": word " + std::to_string(done + k + 1) + " of its data is " + numberText(words[k]) +
                       ", not a finite number";
        }
        done += n;
    }
    return std::string();
}

// A position and velocity as an ephemeris gives them.
std::string stateWords(const double* state)
{
    std::string why = notFinite(state, 6);
    if (why.empty() && length3(state) > farthestReach)
        why = "its position lies " + numberText(length3(state)) + " km away, beyond " + numberText(farthestReach) +
              " km";
    if (why.empty() && length3(state + 3) >= lightSpeed)
        why = "its velocity of " + numberText(length3(state + 3)) + " km/s is not below the speed of light";
    return why;
}

std::string quaternionProblem(const double* q)
{
    std::string why = notFinite(q, 4);
    const double length = std::hypot(std::hypot(q[0], q[1]), std::hypot(q[2], q[3]));
    if (why.empty() && !(std::fabs(length - 1) <= quaternionTolerance))
        why = "its quaternion has length " + numberText(length) + ", not 1";
    return why;
}

std::string rateWords(const double* av)
{
    std::string why = notFinite(av, 3);
    if (why.empty() && length3(av) > fastestTurn)
        why = "its angular velocity of " + numberText(length3(av)) + " rad/s is beyond " + numberText(fastestTurn) +
              " rad/s";
    return why;
}

// The span of the descriptor inside the records' span: beyond it the
// toolkit extrapolates the nearest record's polynomial, which grows without
// bound.
std::string spanProblem(const Words& w, const DafSegment& s, double first, double last, double scale)
{
    const double slack = 1e-6 * scale + 8 * DBL_EPSILON * std::max(std::fabs(first), std::fabs(last));
    if (s.dc[0] >= first - slack && s.dc[1] <= last + slack)
        return std::string();
    return w.name + " spans ET " + numberText(s.dc[0]) + " to " + numberText(s.dc[1]) + ", beyond its records (ET " +
           numberText(first) + " to " + numberText(last) + ")";
}

// SPK types 2 and 3, binary PCK type 2: records of a midpoint, a radius and
// Chebyshev coefficients for each component, evenly spaced from the start.
std::string checkChebyshev(const Words& w, const DafSegment& s, int components, long long room,
                           std::vector<double>* epochs)
{
    double t[4] = {};
    if (!w.trailer(4, t))
        return w.unread();
    const double init = t[0], intlen = t[1], rsize = t[2], n = t[3];
    if (!std::isfinite(init) || !std::isfinite(intlen) || !(intlen >= shortestStep))
        return w.name + " gives its records a start of ET " + numberText(init) + " and a length of " +
               numberText(intlen) + " s";
    if (!whole(rsize) || !whole(n) || n < 1 || rsize < 2 + components || std::fmod(rsize - 2, components) != 0 ||
        n * rsize + 4 != double(w.size))
        return w.notFitting();
    if (rsize > double(room))
        return w.name + " holds Chebyshev polynomials of degree " + numberText((rsize - 2) / components - 1) +
               " in records of " + numberText(rsize) + " words; the toolkit reads records of at most " +
               std::to_string(room) + " words (degree " + std::to_string((room - 2) / components - 1) +
               ") without overrunning its memory";
    const std::string span = spanProblem(w, s, init, init + n * intlen, intlen);
    if (!span.empty())
        return span;
    const long long records = (long long)n;
    const long long size = (long long)rsize;
    const long long perComponent = (size - 2) / components;
    const Sampler sampler(records, epochs);
    WordStream stream = w.stream(0, records * size);
    for (long long i = 0; i < records; ++i) {
        const double* r = stream.take(size);
        if (!r)
            return w.unread();
        std::string why = notFinite(r, size);
        const double middle = init + (double(i) + 0.5) * intlen;
        if (why.empty() && !agrees(r[0], middle, intlen))
            why = "its midpoint is ET " + numberText(r[0]) + ", not ET " + numberText(middle) +
                  " where the segment's start and record length put it";
        if (why.empty() && !agrees(r[1], intlen / 2, intlen))
            why = "its radius is " + numberText(r[1]) + " s, not half the record length (" + numberText(intlen / 2) +
                  " s)";
        for (int c = 0; why.empty() && c < components; ++c) {
            double reach = 0;
            for (long long k = 0; k < perComponent; ++k)
                reach += std::fabs(r[2 + c * perComponent + k]);
            if (!(reach <= farthestReach))
                why = "its coefficients reach " + numberText(reach) + ", beyond " + numberText(farthestReach);
        }
        if (!why.empty())
            return w.record(i, why);
        sampler.offer(i, middle);
    }
    return std::string();
}

// What a directory of every hundredth epoch holds: the hundredth itself
// (SPK types 9 and 13, CK type 3), or the point halfway to the next one
// (CK type 1, whose reads look for the nearest tick).
// SPK types 1 and 21 list the hundredth epoch even when it is the last
// (every hundredth, through the end).
enum class Directory { Listed, Between, None, ListedToLast };

// A list of epochs (or ticks) in the file, with its directory, read value
// by value: each finite, after the one before, and where the directory
// names it, the value the directory gives.
class EpochList
{
public:
    EpochList(const Words& w, const char* what, long long offset, long long count, long long directoryOffset,
              Directory directory, double closest, bool ticks)
        : m_words(w), m_what(what), m_kind(directory), m_closest(closest), m_ticks(ticks),
          m_values(w.stream(offset, count)),
          m_entries(directory == Directory::None           ? 0
                    : directory == Directory::ListedToLast ? count / 100
                                                           : (count - 1) / 100),
          m_directory(w.stream(directoryOffset, m_entries))
    {
    }

    bool next(double* value, std::string* why)
    {
        const double* v = m_values.take(1);
        if (!v) {
            *why = m_words.unread();
            return false;
        }
        const std::string which = std::string(m_what) + " " + std::to_string(m_i + 1);
        if (!std::isfinite(*v) || (m_ticks && *v < 0))
            *why = m_words.name + ": " + which + " is " + numberText(*v) + ", which is no " +
                   (m_ticks ? "clock reading" : "epoch");
        else if (m_i > 0 && !(*v - m_before >= m_closest && *v > m_before))
            *why = m_words.name + ": " + which + " (" + numberText(*v) + ") does not come after the one before it (" +
                   numberText(m_before) + ")";
        // The directory's j-th word (from 1) belongs to value 100 j, or lies
        // between it and the next.
        const bool between = m_kind == Directory::Between;
        const long long listedAt = between ? m_i : m_i + 1;
        if (why->empty() && m_kind != Directory::None && m_i > 0 && listedAt % 100 == 0 &&
            listedAt / 100 <= m_entries) {
            const double* listed = m_directory.take(1);
            const double expected = between ? m_before / 2 + *v / 2 : *v;
            if (!listed)
                *why = m_words.unread();
            else if (!(std::fabs(*listed - expected) <= 4 * DBL_EPSILON * std::fabs(expected)))
                *why = m_words.name + ": its directory gives " + numberText(*listed) + " where " + which +
                       " puts " + numberText(expected);
        }
        m_before = *value = *v;
        ++m_i;
        return why->empty();
    }

private:
    const Words& m_words;
    const char* m_what;
    Directory m_kind;
    double m_closest;
    bool m_ticks;
    WordStream m_values;
    long long m_entries;
    WordStream m_directory;
    long long m_i = 0;
    double m_before = 0;
};

// The degree word: the degree itself (Lagrange), or for Hermite
// interpolation the number of states in its window less one, the window
// being half the degree plus one.
std::string checkDegree(const Words& w, double word, bool hermite)
{
    const double degree = hermite ? 2 * word + 1 : word;
    if (whole(word) && degree >= 1 && degree <= lagrangeDegreeLimit)
        return std::string();
    return w.name + " interpolates with degree " + numberText(degree) + "; the toolkit takes " +
           (hermite ? "odd degrees " : "degrees ") + "1 to " + std::to_string(lagrangeDegreeLimit);
}

// Every state; with `even`, the epochs at `step` from `first` sampled too.
// A packet longer than a state (Hermite packets of SPK type 18) holds its
// derivative after it: a velocity, and an acceleration that reaches no
// more than the speed of light in a second, far beyond any body's. A
// derivative of 1e308 is interpolated into values that are not finite.
std::string checkStates(const Words& w, long long n, const Sampler* even, double first, double step,
                        long long packet = 6)
{
    WordStream states = w.stream(0, packet * n);
    for (long long i = 0; i < n; ++i) {
        const double* state = states.take(packet);
        if (!state)
            return w.unread();
        std::string why = stateWords(state);
        if (why.empty())
            why = notFinite(state + 6, packet - 6);
        if (why.empty() && packet == 12 && length3(state + 6) >= lightSpeed)
            why = "its derivative's velocity of " + numberText(length3(state + 6)) +
                  " km/s is not below the speed of light";
        if (why.empty() && packet == 12 && length3(state + 9) > lightSpeed)
            why = "its acceleration of " + numberText(length3(state + 9)) + " km/s^2 is beyond " +
                  numberText(lightSpeed) + " km/s^2";
        if (!why.empty())
            return w.record(i, why);
        if (even)
            even->offer(i, first + double(i) * step);
    }
    return std::string();
}

// SPK types 8 and 12: states at a fixed step from the first epoch.
std::string checkEvenStates(const Words& w, const DafSegment& s, bool hermite, std::vector<double>* epochs)
{
    double t[4] = {};
    if (!w.trailer(4, t))
        return w.unread();
    const double first = t[0], step = t[1], n = t[3];
    if (!std::isfinite(first) || !std::isfinite(step) || !(step >= shortestStep))
        return w.name + " gives its states a first epoch of ET " + numberText(first) + " and a step of " +
               numberText(step) + " s";
    if (!whole(n) || n < 1 || 6 * n + 4 != double(w.size))
        return w.notFitting();
    std::string why = checkDegree(w, t[2], hermite);
    if (why.empty())
        why = spanProblem(w, s, first, first + (n - 1) * step, step);
    const Sampler sampler((long long)n, epochs);
    return why.empty() ? checkStates(w, (long long)n, &sampler, first, step) : why;
}

// The words of a segment of `count` packets of `packet` words, then as many
// epochs, then their directory of every hundredth, then `trailer` words.
double listedSize(double count, double packet, int trailer)
{
    return (packet + 1) * count + std::floor((count - 1) / 100) + trailer;
}

// Every value of a list, sampled; its first and last.
std::string readThrough(EpochList& list, const Sampler& sampler, double* first, double* last)
{
    std::string why;
    for (long long i = 0; i < sampler.n; ++i) {
        if (!list.next(last, &why))
            return why;
        *first = i == 0 ? *last : *first;
        sampler.offer(i, *last);
    }
    return why;
}

// Packets of states at listed epochs (SPK types 5, 9, 13, 18): the states,
// then the epochs with their directory, and with `s` the descriptor's span
// inside the epochs' (the types that interpolate between them).
std::string checkStatesAtEpochs(const Words& w, const DafSegment* s, long long count, long long packet,
                                std::vector<double>* epochs)
{
    const Sampler sampler(count, epochs);
    std::string why = checkStates(w, count, nullptr, 0, 0, packet);
    EpochList list(w, "epoch", packet * count, count, (packet + 1) * count, Directory::Listed, shortestStep, false);
    double first = 0, last = 0;
    if (why.empty())
        why = readThrough(list, sampler, &first, &last);
    return why.empty() && s ? spanProblem(w, *s, first, last, 1) : why;
}

// SPK types 9 and 13: states at listed epochs.
std::string checkListedStates(const Words& w, const DafSegment& s, bool hermite, std::vector<double>* epochs)
{
    double t[2] = {};
    if (!w.trailer(2, t))
        return w.unread();
    const double n = t[1];
    if (!whole(n) || n < 1 || listedSize(n, 6, 2) != double(w.size))
        return w.notFitting();
    const std::string why = checkDegree(w, t[0], hermite);
    return why.empty() ? checkStatesAtEpochs(w, &s, (long long)n, 6, epochs) : why;
}

// SPK type 5: states at listed epochs, each carried to the requested epoch
// as a two-body orbit about the centre, whose GM comes before the count.
std::string checkTwoBodyStates(const Words& w, std::vector<double>* epochs)
{
    double t[2] = {};
    if (!w.trailer(2, t))
        return w.unread();
    const double gm = t[0], n = t[1];
    if (!whole(n) || n < 1 || listedSize(n, 6, 2) != double(w.size))
        return w.notFitting();
    if (!std::isfinite(gm) || !(gm > 0))
        return w.name + " gives its centre a GM of " + numberText(gm) + " km^3/s^2, which is no positive mass";
    // Two-body propagation is defined at any epoch: the descriptor may span
    // beyond the states, as the toolkit's writer allows.
    return checkStatesAtEpochs(w, nullptr, (long long)n, 6, epochs);
}

// The widest interpolation windows the toolkit's writers make (SPK type 18
// Hermite and Lagrange, CK type 5 Hermite and Lagrange): always an even
// number of records, at most these.
constexpr int spkHermiteWindow = 8;
constexpr int spkLagrangeWindow = 16;
constexpr int ckHermiteWindow = 12;
constexpr int ckLagrangeWindow = 24;

std::string windowProblem(const Words& w, double window, int widest, const char* records)
{
    if (whole(window) && window >= 2 && window <= widest && std::fmod(window, 2) == 0)
        return std::string();
    return w.name + " interpolates over windows of " + numberText(window) + " " + records +
           "; the toolkit's writers make even windows of 2 to " + std::to_string(widest);
}

// SPK type 18: packets of a state and, for Hermite interpolation (subtype
// 0), its derivative, at listed epochs; the subtype, window size and count
// last.
std::string checkPacketStates(const Words& w, const DafSegment& s, std::vector<double>* epochs)
{
    double t[3] = {};
    if (!w.trailer(3, t))
        return w.unread();
    const double subtype = t[0], window = t[1], n = t[2];
    if (subtype != 0 && subtype != 1)
        return w.name + " is of subtype " + numberText(subtype) + "; the toolkit reads subtypes 0 and 1";
    const long long packet = subtype == 0 ? 12 : 6;
    // The toolkit's writer needs two states at least to interpolate.
    if (!whole(n) || n < 2 || listedSize(n, double(packet), 3) != double(w.size))
        return w.notFitting();
    const std::string why = windowProblem(w, window, subtype == 0 ? spkHermiteWindow : spkLagrangeWindow, "states");
    return why.empty() ? checkStatesAtEpochs(w, &s, (long long)n, packet, epochs) : why;
}

// SPK type 20: Chebyshev records of velocity, each with the position at its
// middle, evenly spaced; the scales, start (a Julian date in two words),
// record length (days), record size and count last. Binary PCK type 20
// keeps angles and their rates the same way.
std::string checkVelocityChebyshev(const Words& w, bool angles)
{
    double t[7] = {};
    if (!w.trailer(7, t))
        return w.unread();
    const std::string why = notFinite(t, 5);
    if (!why.empty() || !(t[0] > 0) || !(t[1] > 0) || !(t[4] * 86400 >= shortestStep))
        return w.name + " gives its records " + (angles ? "an angle scale of " : "a distance scale of ") +
               numberText(t[0]) + (angles ? " rad" : " km") + ", a time scale of " + numberText(t[1]) +
               " s, a start of JD " + numberText(t[2]) + " + " + numberText(t[3]) + " and a length of " +
               numberText(t[4]) + " days";
    const double rsize = t[5], n = t[6];
    // Three components of at least one coefficient and a position each.
    if (!whole(rsize) || !whole(n) || n < 1 || rsize < 6 || std::fmod(rsize, 3) != 0 ||
        n * rsize + 7 != double(w.size))
        return w.notFitting();
    return checkFiniteWords(w);
}

// SPK types 1 and 21: modified difference arrays, one record per step of
// the integrator that made them, each valid up to its final epoch; the
// final epochs with their directory, type 21's array dimension and the
// count last. A record holds that final epoch, the step sizes, the
// reference position and velocity (interleaved per axis), the difference
// table of each axis, the integration order plus one and each axis's
// order: orders beyond the table are read past it (the toolkit refuses
// type 1 records whose order plus one reaches 16, and reads type 21 ones
// beyond the dimension from the words that follow).
std::string checkDifferenceLines(const Words& w, bool extended, std::vector<double>* epochs)
{
    double t[2] = {};
    if (!w.trailer(extended ? 2 : 1, t))
        return w.unread();
    // The dimensions the toolkit's writers take.
    const double dimension = extended ? t[0] : 15, n = extended ? t[1] : t[0];
    if (!whole(dimension) || dimension < 15 || dimension > 25)
        return w.name + " holds difference tables of dimension " + numberText(dimension) +
               "; the toolkit's writers make 15 to 25";
    const long long maxdim = (long long)dimension;
    const long long size = 4 * maxdim + 11;
    if (!whole(n) || n < 1 || double(size + 1) * n + std::floor(n / 100) + (extended ? 2 : 1) != double(w.size))
        return w.notFitting();
    const long long count = (long long)n;
    const long long highestOrder = extended ? maxdim + 1 : maxdim;
    WordStream records = w.stream(0, count * size);
    for (long long i = 0; i < count; ++i) {
        const double* r = records.take(size);
        if (!r)
            return w.unread();
        std::string why = notFinite(r, size);
        const double* reference = r + 1 + maxdim;
        const double state[6] = {reference[0], reference[2], reference[4], reference[1], reference[3], reference[5]};
        if (why.empty())
            why = stateWords(state);
        const double* orders = r + size - 4;
        if (why.empty() && !(whole(orders[0]) && orders[0] >= 2 && orders[0] <= double(highestOrder)))
            why = "its integration order plus one is " + numberText(orders[0]) + "; the toolkit reads 2 to " +
                  std::to_string(highestOrder);
        for (int axis = 1; why.empty() && axis <= 3; ++axis) {
            if (!(whole(orders[axis]) && orders[axis] >= 0 && orders[axis] <= dimension))
                why = "its order for axis " + std::to_string(axis) + " is " + numberText(orders[axis]) +
                      ", beyond its tables of " + std::to_string(maxdim);
        }
        if (!why.empty())
            return w.record(i, why);
    }
    const Sampler sampler(count, epochs);
    EpochList finals(w, "final epoch", size * count, count, (size + 1) * count, Directory::ListedToLast, 0, false);
    double first = 0, last = 0;
    return readThrough(finals, sampler, &first, &last);
}

// Types of one fixed record of elements (SPK type 15, 16 words; type 17,
// 12 words).
std::string checkElements(const Words& w, long long size)
{
    return w.size == size ? checkFiniteWords(w) : w.notFitting();
}

// SPK types 10 and 14 keep their words as the toolkit's generic segments
// do: constants, fixed-size packets, their reference epochs with a
// directory, and last a table of where each of those lies and how long it
// is, whose own length is the segment's last word. The table's entries, in
// the order the toolkit writes them.
enum GenericEntry {
    ConstantsAt,
    Constants,
    ReferenceDirectoryAt,
    ReferenceDirectory,
    ReferenceDirectoryKind,
    ReferencesAt,
    References,
    PacketDirectoryAt,
    PacketDirectory,
    PacketDirectoryKind,
    PacketsAt,
    Packets,
    ReservedAt,
    Reserved,
    PacketSize,
    PacketLead, // words before each packet's own
    TableLength,
    GenericEntries
};

// The table, each entry a whole number within the segment.
std::string readGenericTable(const Words& w, double* table)
{
    if (!w.trailer(GenericEntries, table))
        return w.unread();
    for (int k = 0; k < GenericEntries; ++k) {
        if (!whole(table[k]) || table[k] < 0 || table[k] > double(w.size))
            return w.notFitting();
    }
    return std::string();
}

// Type 10 (two-line elements): eight constants of the Earth's gravity and
// figure, packets of ten elements and four nutation words. Type 14
// (Chebyshev states at listed epochs): one constant, the coefficients a
// component holds, packets of a midpoint, a radius and six components.
std::string checkGenericSegment(const Words& w, SpiceInt type)
{
    double table[GenericEntries] = {};
    const std::string unfit = readGenericTable(w, table);
    if (!unfit.empty())
        return unfit;
    if (table[TableLength] != GenericEntries || table[ConstantsAt] != 0 || table[Constants] != (type == 10 ? 8 : 1))
        return w.notFitting();
    double constant = 0;
    if (type == 14) {
        WordStream constants = w.stream(0, 1);
        const double* c = constants.take(1);
        if (!c)
            return w.unread();
        constant = *c;
    }
    if (!whole(constant) || (type == 14 && constant < 1))
        return w.notFitting();
    const double packetSize = type == 10 ? 14 : 2 + 6 * constant;
    const double n = table[Packets];
    // The stretches the table names, in the order they lie, end to end.
    const double stretches[][2] = {{table[ConstantsAt], table[Constants]},
                                   {table[PacketsAt], n * (packetSize + table[PacketLead])},
                                   {table[ReferencesAt], table[References]},
                                   {table[ReferenceDirectoryAt], table[ReferenceDirectory]}};
    double next = 0;
    for (const auto& stretch : stretches) {
        if (stretch[0] != next)
            return w.notFitting();
        next += stretch[1];
    }
    if (table[PacketSize] != packetSize || n < 1 || table[References] != n ||
        table[ReferenceDirectory] != std::floor((n - 1) / 100) || table[PacketDirectory] != 0 ||
        table[Reserved] != 0 || next + GenericEntries != double(w.size))
        return w.notFitting();
    std::string why = checkFiniteWords(w);
    EpochList references(w, "reference epoch", (long long)table[ReferencesAt], (long long)n, 0, Directory::None,
                         0, false);
    double epoch = 0;
    for (long long i = 0; why.empty() && i < (long long)n; ++i)
        references.next(&epoch, &why);
    return why;
}

// CK type 4 (Chebyshev pointing) keeps packets of varying size in the same
// layout: each packet led by its reference tick and its size, then a
// directory of where each packet's own words begin (and one past the last),
// the reference ticks with theirs, and the table, whose packet size is the
// largest packet's. A packet holds a midpoint, a radius, one word of the
// coefficient counts of its seven components (four quaternion, three rate),
// each a digit in base 128 from the lowest, and the coefficients. The
// toolkit writes no packet beyond 136 words; a rate count of 0 is read as
// rates the packet does not hold, so it is taken only where the segment
// has none.
constexpr double chebyshevPointingLead = 2;
constexpr double largestPointingPacket = 136;

std::string pointingPacketProblem(const double* packet, double size, bool rates)
{
    double counts = packet[2];
    if (!whole(counts) || counts < 0 || counts >= std::pow(128.0, 7))
        return "its coefficient counts word is " + numberText(counts);
    double coefficients = 0;
    for (int k = 0; k < 7; ++k) {
        const double count = std::fmod(counts, 128.0);
        counts = (counts - count) / 128;
        coefficients += count;
        if (count < (k < 4 || rates ? 1 : 0))
            return "its " + std::string(k < 4 ? "quaternion" : "rate") + " component " +
                   std::to_string(k < 4 ? k + 1 : k - 3) + " has " + numberText(count) + " coefficients";
    }
    if (coefficients + 3 != size)
        return "its counts give " + numberText(coefficients) + " coefficients where its " + numberText(size) +
               " words hold " + numberText(size - 3);
    return std::string();
}

std::string checkChebyshevPointing(const Words& w, bool rates, std::vector<double>* epochs)
{
    double table[GenericEntries] = {};
    const std::string unfit = readGenericTable(w, table);
    if (!unfit.empty())
        return unfit;
    const double n = table[Packets];
    const double packetsEnd = table[PacketDirectoryAt];
    if (table[TableLength] != GenericEntries || table[ConstantsAt] != 0 || table[Constants] != 0 ||
        table[PacketsAt] != 0 || table[PacketLead] != chebyshevPointingLead || n < 1 ||
        table[PacketDirectory] != n + 1 || table[References] != n ||
        table[ReferenceDirectory] != std::floor((n - 1) / 100) || table[Reserved] != 0 ||
        table[PacketSize] > largestPointingPacket || table[ReferencesAt] != packetsEnd + n + 1 ||
        table[ReferenceDirectoryAt] != table[ReferencesAt] + n ||
        table[ReferenceDirectoryAt] + table[ReferenceDirectory] + GenericEntries != double(w.size))
        return w.notFitting();
    std::string why = checkFiniteWords(w);
    const Sampler sampler((long long)n, epochs);
    WordStream packets = w.stream(0, (long long)packetsEnd);
    WordStream directory = w.stream((long long)packetsEnd, (long long)n + 1);
    EpochList references(w, "reference tick", (long long)table[ReferencesAt], (long long)n,
                         (long long)table[ReferenceDirectoryAt], Directory::Listed, 0, true);
    double at = 0, largest = 0;
    for (long long i = 0; why.empty() && i < (long long)n; ++i) {
        double reference = 0;
        if (!references.next(&reference, &why))
            break;
        const double* listed = directory.take(1);
        const double* lead = packets.take(2);
        if (!listed || !lead)
            return w.unread();
        const double size = lead[1];
        // Directory entries are word addresses from 1, past the lead.
        if (*listed != at + chebyshevPointingLead + 1)
            return w.record(i, "the packet directory puts it at word " + numberText(*listed) + ", not " +
                                   numberText(at + chebyshevPointingLead + 1));
        if (lead[0] != reference)
            return w.record(i, "its packet is led by tick " + numberText(lead[0]) + ", not its reference tick " +
                                   numberText(reference));
        if (!whole(size) || size < 3 || size > largestPointingPacket || at + chebyshevPointingLead + size > packetsEnd)
            return w.record(i, "its packet size is " + numberText(size));
        const double* packet = packets.take((long long)size);
        if (!packet)
            return w.unread();
        why = pointingPacketProblem(packet, size, rates);
        if (!why.empty())
            return w.record(i, why);
        at += chebyshevPointingLead + size;
        largest = std::max(largest, size);
        sampler.offer(i, reference);
    }
    if (!why.empty())
        return why;
    const double* last = directory.take(1);
    if (!last)
        return w.unread();
    if (at != packetsEnd || *last != at + chebyshevPointingLead + 1 || largest != table[PacketSize])
        return w.notFitting();
    return why;
}

// Ticks from `ticksAt` with their directory, then the starts of the
// intervals the pointing is interpolated over with theirs, each start one
// of the ticks; with `firstOnFirst`, the first start the first tick.
std::string checkTicksAndStarts(const Words& w, long long count, long long ticksAt, Directory directory,
                                long long starts, bool firstOnFirst, std::vector<double>* ticks)
{
    const Sampler sampler(count, ticks);
    EpochList tags(w, "tick", ticksAt, count, ticksAt + count, directory, 0, true);
    const long long startsAt = ticksAt + count + (count - 1) / 100;
    EpochList startList(w, "interval start", startsAt, starts, startsAt + starts, Directory::Listed, 0, true);
    double start = 0;
    long long startsRead = 0;
    std::string why;
    if (starts > 0 && startList.next(&start, &why))
        startsRead = 1;
    for (long long i = 0; why.empty() && i < count; ++i) {
        double tick = 0;
        if (!tags.next(&tick, &why))
            break;
        sampler.offer(i, tick);
        if (firstOnFirst && i == 0 && startsRead == 1 && start != tick) {
            why = w.name + ": its first interval starts at " + numberText(start) + ", not at its first tick (" +
                  numberText(tick) + ")";
            break;
        }
        if (startsRead == 0 || startsRead > starts || start > tick)
            continue;
        if (start < tick) {
            why = w.name + ": interval start " + std::to_string(startsRead) + " (" + numberText(start) +
                  ") is not one of its ticks";
        } else if (startsRead++ < starts) {
            startList.next(&start, &why);
        }
    }
    if (why.empty() && startsRead > 0 && startsRead <= starts)
        why = w.name + ": interval start " + std::to_string(startsRead) + " (" + numberText(start) +
              ") is not one of its ticks";
    return why;
}

// Records of pointing from the segment's start: each a unit quaternion
// first, then (from `ratesAt`, when not negative) an angular velocity, every
// word a finite number. Hermite packets (CK type 5 subtypes 0 and 2) hold
// the quaternion's derivative after it, and subtype 2 the angular
// acceleration last: each within what a turn of `fastestTurn` gives in a
// second, as a derivative of 1e308 is interpolated into pointing that is
// not finite.
std::string checkPointingRecords(const Words& w, long long count, long long size, long long ratesAt,
                                 bool hermite = false)
{
    WordStream records = w.stream(0, count * size);
    for (long long i = 0; i < count; ++i) {
        const double* r = records.take(size);
        if (!r)
            return w.unread();
        std::string why = notFinite(r, size);
        if (why.empty())
            why = quaternionProblem(r);
        if (why.empty() && ratesAt >= 0)
            why = rateWords(r + ratesAt);
        const double change = hermite ? std::hypot(std::hypot(r[4], r[5]), std::hypot(r[6], r[7])) : 0;
        if (why.empty() && !(change <= fastestTurn))
            why = "its quaternion changes at " + numberText(change) + " a second, beyond " + numberText(fastestTurn);
        if (why.empty() && size == 14 && !(length3(r + 11) <= fastestTurn))
            why = "its angular acceleration of " + numberText(length3(r + 11)) + " rad/s^2 is beyond " +
                  numberText(fastestTurn) + " rad/s^2";
        if (!why.empty())
            return w.record(i, why);
    }
    return std::string();
}

// CK types 1 and 3: pointing at listed ticks, type 3 with the starts of the
// intervals it interpolates over, each of them one of the ticks.
std::string checkTaggedPointing(const Words& w, const DafSegment& s, std::vector<double>* ticks)
{
    const SpiceInt type = s.ic[2];
    const long long record = s.ic[3] != 0 ? 7 : 4;
    double t[2] = {};
    if (!w.trailer(type == 1 ? 1 : 2, t))
        return w.unread();
    const double n = type == 1 ? t[0] : t[1];
    const double intervals = type == 1 ? 0 : t[0];
    const double indexWords = type == 1 ? 1 : intervals + std::floor((intervals - 1) / 100) + 2;
    if (!whole(n) || n < 1 || !whole(intervals) || (type == 3 && (intervals < 1 || intervals > n)) ||
        n * (record + 1) + std::floor((n - 1) / 100) + indexWords != double(w.size))
        return w.notFitting();
    const long long count = (long long)n;
    const std::string why = checkPointingRecords(w, count, record, record == 7 ? 4 : -1);
    if (!why.empty())
        return why;
    return checkTicksAndStarts(w, count, count * record, type == 1 ? Directory::Between : Directory::Listed,
                               (long long)intervals, true, ticks);
}

// What a spacecraft clock's tick can last (s). The finest real clocks tick
// in some microseconds (1/65536 s is common), and a double counts ticks
// exactly only up to 2^53, so a clock of nanosecond ticks already runs out
// of exact ticks within 104 days; the coarsest tick whole seconds. Beyond
// these bounds the toolkit's turning of angular rates from per tick to per
// second gives rates that are no rotation (with 1e308, the attitude comes
// out half a turn off and the rate 0).
constexpr double finestTick = 1e-9;
constexpr double coarsestTick = 1e3;

// CK type 5: packets of pointing at listed ticks, interpolated over
// intervals whose starts follow the ticks; the seconds per tick, subtype,
// window size, interval count and packet count last.
std::string checkPacketPointing(const Words& w, std::vector<double>* ticks)
{
    double t[5] = {};
    if (!w.trailer(5, t))
        return w.unread();
    const double secondsPerTick = t[0], subtype = t[1], window = t[2], intervals = t[3], n = t[4];
    // Hermite packets hold the quaternion and its derivative (subtype 0),
    // with the angular velocity and its derivative (2); Lagrange ones the
    // quaternion (1), with the angular velocity (3).
    static const long long packets[] = {8, 4, 14, 7};
    if (subtype != 0 && subtype != 1 && subtype != 2 && subtype != 3)
        return w.name + " is of subtype " + numberText(subtype) + "; the toolkit reads subtypes 0 to 3";
    const long long packet = packets[int(subtype)];
    if (!whole(n) || n < 1 || !whole(intervals) || intervals < 1 || intervals > n ||
        listedSize(n, double(packet), 5) + intervals + std::floor((intervals - 1) / 100) != double(w.size))
        return w.notFitting();
    const bool hermite = subtype == 0 || subtype == 2;
    std::string why = windowProblem(w, window, hermite ? ckHermiteWindow : ckLagrangeWindow, "records");
    if (why.empty() && !(secondsPerTick >= finestTick && secondsPerTick <= coarsestTick))
        why = w.name + " gives its clock " + numberText(secondsPerTick) +
              " s a tick; spacecraft clocks tick in 1e-9 to 1e3 s";
    if (!why.empty())
        return why;
    const long long count = (long long)n;
    why = checkPointingRecords(w, count, packet, subtype == 2 ? 8 : subtype == 3 ? 4 : -1, hermite);
    if (!why.empty())
        return why;
    // The toolkit's writer lets the first interval start on a later tick.
    return checkTicksAndStarts(w, count, count * packet, Directory::Listed, (long long)intervals, false, ticks);
}

// SPK type 19 and CK type 6 are made of mini-segments, each interpolating
// over an interval of its own: the mini-segments end to end, then the
// interval boundaries with their directory, where each mini-segment starts
// (from 1, and one past the last), the choice at a boundary and the
// interval count. Each mini-segment is laid out as a type 18 SPK (packets,
// epochs, their directory, subtype, window size and count) or a type 5 CK
// (seconds per tick before the subtype), and its epochs cover its interval.
std::string checkMiniSegment(const Words& m, DafKind kind, double from, double to, std::vector<double>* epochs)
{
    const bool ck = kind == DafKind::Ck;
    double t[4] = {};
    if (!m.trailer(ck ? 4 : 3, t))
        return m.unread();
    const double* last3 = ck ? t + 1 : t;
    const double subtype = last3[0], window = last3[1], n = last3[2];
    // SPK: Hermite packets of a state and its derivative (0), Lagrange
    // states (1), Hermite states (2). CK: as type 5.
    static const long long spkPackets[] = {12, 6, 6};
    static const long long ckPackets[] = {8, 4, 14, 7};
    const int subtypes = ck ? 4 : 3;
    if (!(whole(subtype) && subtype >= 0 && subtype < subtypes))
        return m.name + " is of subtype " + numberText(subtype) + "; the toolkit reads subtypes 0 to " +
               std::to_string(subtypes - 1);
    const int sub = int(subtype);
    const long long packet = ck ? ckPackets[sub] : spkPackets[sub];
    if (!whole(n) || n < 1 || listedSize(n, double(packet), ck ? 4 : 3) != double(m.size))
        return m.notFitting();
    const bool hermite = ck ? sub == 0 || sub == 2 : sub != 1;
    const int widest = ck ? (hermite ? ckHermiteWindow : ckLagrangeWindow)
                          : (hermite ? spkHermiteWindow : spkLagrangeWindow);
    std::string why = windowProblem(m, window, widest, ck ? "records" : "states");
    if (why.empty() && ck && !(t[0] >= finestTick && t[0] <= coarsestTick))
        why = m.name + " gives its clock " + numberText(t[0]) + " s a tick; spacecraft clocks tick in 1e-9 to 1e3 s";
    if (!why.empty())
        return why;
    const long long count = (long long)n;
    DafSegment interval;
    interval.dc[0] = from;
    interval.dc[1] = to;
    if (!ck)
        return checkStatesAtEpochs(m, &interval, count, packet, epochs);
    why = checkPointingRecords(m, count, packet, sub == 2 ? 8 : sub == 3 ? 4 : -1, hermite);
    const Sampler sampler(count, epochs);
    EpochList ticks(m, "tick", packet * count, count, (packet + 1) * count, Directory::Listed, 0, true);
    double first = 0, last = 0;
    if (why.empty())
        why = readThrough(ticks, sampler, &first, &last);
    if (why.empty() && !(first <= from && last >= to))
        why = m.name + " covers ticks " + numberText(first) + " to " + numberText(last) + ", not its interval (" +
              numberText(from) + " to " + numberText(to) + ")";
    return why;
}

std::string checkMiniSegments(const Words& w, DafKind kind, const DafSegment& s, std::vector<double>* epochs)
{
    double t[2] = {};
    if (!w.trailer(2, t))
        return w.unread();
    const double choice = t[0], n = t[1];
    if (!whole(n) || n < 1 || 2 * (n + 1) + std::floor(n / 100) + 2 > double(w.size))
        return w.notFitting();
    if (choice != 0 && choice != 1)
        return w.name + " gives " + numberText(choice) +
               " as its choice of interval at a boundary; the toolkit reads 0 (the earlier) and 1 (the later)";
    const long long count = (long long)n;
    const long long pointersAt = w.size - 2 - (count + 1);
    const long long boundariesAt = pointersAt - count / 100 - (count + 1);
    EpochList boundaries(w, "interval boundary", boundariesAt, count + 1, boundariesAt + count + 1,
                         Directory::Listed, 0, kind == DafKind::Ck);
    WordStream pointers = w.stream(pointersAt, count + 1);
    std::string why;
    double from = 0, to = 0;
    const double* at = pointers.take(1);
    if (!at)
        return w.unread();
    if (*at != 1)
        return w.notFitting();
    double start = *at;
    if (!boundaries.next(&from, &why))
        return why;
    const double firstBoundary = from;
    for (long long k = 0; k < count; ++k) {
        const double* next = pointers.take(1);
        if (!next)
            return w.unread();
        if (!whole(*next) || *next <= start || *next > double(boundariesAt + 1) ||
            (k == count - 1 && *next != double(boundariesAt + 1)))
            return w.notFitting();
        if (!boundaries.next(&to, &why))
            return why;
        const Words mini{w.handle, w.name + ", mini-segment " + std::to_string(k + 1), w.begin + (long long)start - 1,
                         (long long)(*next - start)};
        why = checkMiniSegment(mini, kind, from, to, epochs);
        if (!why.empty())
            return why;
        start = *next;
        from = to;
    }
    // CK descriptors give ticks, checked by the reads at the load.
    return kind == DafKind::Spk ? spanProblem(w, s, firstBoundary, to, 1) : why;
}

// CK type 2: constant rotation rates over intervals given by their start
// and stop ticks, intervals that follow each other without overlapping.
std::string checkIntervalPointing(const Words& w, std::vector<double>* ticks)
{
    // The count is not stored: ten words a record (pointing, rates,
    // seconds per tick, start and stop) and the directory of starts.
    long long count = 0;
    for (long long guess = w.size / 10; count == 0 && guess >= std::max<long long>(1, w.size / 10 - 2); --guess) {
        if (10 * guess + (guess - 1) / 100 == w.size)
            count = guess;
    }
    if (count == 0)
        return w.notFitting();
    WordStream records = w.stream(0, count * 8);
    for (long long i = 0; i < count; ++i) {
        const double* r = records.take(8);
        if (!r)
            return w.unread();
        std::string why = quaternionProblem(r);
        if (why.empty())
            why = rateWords(r + 4);
        if (why.empty() && !(std::fabs(r[7]) <= farthestReach))
            why = "its seconds per tick are " + numberText(r[7]);
        if (!why.empty())
            return w.record(i, why);
    }
    const Sampler sampler(count, ticks);
    // Its directory lies halfway between an interval's stop and the next
    // one's start.
    EpochList starts(w, "interval start", count * 8, count, 0, Directory::None, 0, true);
    WordStream stops = w.stream(count * 9, count);
    WordStream directory = w.stream(count * 10, (count - 1) / 100);
    double stopBefore = 0;
    std::string why;
    for (long long i = 0; why.empty() && i < count; ++i) {
        double start = 0;
        const double* stop = stops.take(1);
        if (!stop)
            return w.unread();
        if (!starts.next(&start, &why))
            break;
        if (!std::isfinite(*stop) || *stop < start || (i > 0 && start < stopBefore))
            why = w.record(i, "its interval runs from tick " + numberText(start) + " to " + numberText(*stop) +
                                  (i > 0 ? " after one that stops at " + numberText(stopBefore) : std::string()));
        if (why.empty() && i % 100 == 0 && i > 0) {
            const double* listed = directory.take(1);
            const double expected = stopBefore / 2 + start / 2;
            if (!listed)
                return w.unread();
            if (!(std::fabs(*listed - expected) <= 4 * DBL_EPSILON * std::fabs(expected)))
                why = w.name + ": its directory gives " + numberText(*listed) + " where interval " +
                      std::to_string(i + 1) + " puts " + numberText(expected);
        }
        stopBefore = *stop;
        sampler.offer(i, start);
    }
    return why;
}

} // namespace

std::string numberText(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string stateProblem(const double* state) { return stateWords(state); }

std::string rateProblem(const double* av) { return rateWords(av); }

std::string segmentName(const DafSegment& s, DafKind kind)
{
    const char* kindName = kind == DafKind::Spk ? "SPK" : kind == DafKind::Ck ? "CK" : "binary PCK";
    return "segment " + std::to_string(s.number) + " (" + kindName + " type " + std::to_string(s.type(kind)) + ")";
}

std::string checkSegmentWords(SpiceInt handle, DafKind kind, const DafSegment& s, std::vector<double>* epochs)
{
    const Words w{handle, segmentName(s, kind), s.begin(kind), (long long)s.end(kind) - s.begin(kind) + 1};
    const SpiceInt type = s.type(kind);
    if (kind == DafKind::Spk && (type == 2 || type == 3))
        return checkChebyshev(w, s, type == 2 ? 3 : 6, spkChebyshevRoom, epochs);
    if (kind == DafKind::Pck && type == 2)
        return checkChebyshev(w, s, 3, pckChebyshevRoom, epochs);
    if (kind == DafKind::Spk && (type == 8 || type == 12))
        return checkEvenStates(w, s, type == 12, epochs);
    if (kind == DafKind::Spk && (type == 9 || type == 13))
        return checkListedStates(w, s, type == 13, epochs);
    if (kind == DafKind::Spk && type == 5)
        return checkTwoBodyStates(w, epochs);
    if (kind == DafKind::Spk && type == 18)
        return checkPacketStates(w, s, epochs);
    if (type == 20 && kind != DafKind::Ck)
        return checkVelocityChebyshev(w, kind == DafKind::Pck);
    if (kind == DafKind::Spk && (type == 1 || type == 21))
        return checkDifferenceLines(w, type == 21, epochs);
    if ((type == 19 && kind == DafKind::Spk) || (type == 6 && kind == DafKind::Ck))
        return checkMiniSegments(w, kind, s, epochs);
    // Chebyshev angles and rates at listed epochs, kept as SPK type 14.
    if (kind == DafKind::Pck && type == 3)
        return checkGenericSegment(w, 14);
    if (kind == DafKind::Spk && (type == 15 || type == 17))
        return checkElements(w, type == 15 ? 16 : 12);
    if (kind == DafKind::Spk && (type == 10 || type == 14))
        return checkGenericSegment(w, type);
    if (kind == DafKind::Ck && type == 4)
        return checkChebyshevPointing(w, s.ic[3] != 0, epochs);
    if (kind == DafKind::Ck && type == 5)
        return checkPacketPointing(w, epochs);
    if (kind == DafKind::Ck && (type == 1 || type == 3))
        return checkTaggedPointing(w, s, epochs);
    if (kind == DafKind::Ck && type == 2)
        return checkIntervalPointing(w, epochs);
    return checkFiniteWords(w);
}

} // namespace kernelprobe
