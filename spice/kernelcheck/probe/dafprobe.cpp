// The reads of a DAF file: its summary chain both ways (the toolkit's SPK
// and CK searches walk it from the last summary back), every segment's
// descriptor, and every SPK or CK segment evaluated as the application's
// position and attitude reads evaluate it, at its first, middle and last
// epochs and once per record where the type keeps its records in a form
// that is cheap to list.
#include "probesupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace kernelprobe {

namespace {

// Far more objects than the application keeps: a file whose objects
// outgrow the application's cells is its business, not a damaged file.
constexpr SpiceInt idRoom = 10000;

// Records of a DAF are 128 double words; addresses count words from 1.
constexpr long long wordsPerRecord = 128;

// The SPK and CK types the toolkit evaluates.
constexpr SpiceInt spkTypes[] = {1, 2, 3, 5, 8, 9, 10, 12, 13, 14, 15, 17, 18, 19, 20, 21};
constexpr SpiceInt ckTypes[] = {1, 2, 3, 4, 5, 6};

template <size_t N>
bool listed(const SpiceInt (&types)[N], SpiceInt type)
{
    return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

std::string number(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

bool whole(double value) { return std::isfinite(value) && value == std::floor(value); }

// The summary chain read one way: every summary in the order met, at most
// `room` of them, which is more than the file's records can hold, so a walk
// that would go on is a loop in the chain.
std::string walkChain(SpiceInt handle, bool forward, size_t words, size_t room, std::vector<double>* summaries)
{
    if (forward)
        dafbfs_c(handle);
    else
        dafbbs_c(handle);
    SpiceBoolean more = SPICEFALSE;
    forward ? daffna_c(&more) : daffpa_c(&more);
    while (more && !failed_c()) {
        if (summaries->size() / words >= room)
            return std::string("its summary chain, read ") + (forward ? "forward" : "backward") +
                   ", goes round in a loop";
        SpiceDouble summary[125] = {};
        dafgs_c(summary);
        summaries->insert(summaries->end(), summary, summary + words);
        forward ? daffna_c(&more) : daffpa_c(&more);
    }
    return takeFailure();
}

// The summary records themselves, before the toolkit walks them: each
// named record inside the file and met once, each holding no more
// summaries than fit, each naming as the record before it the one that
// named it, and the last the one the file record names as last. The
// toolkit's walks then go the same way both ways and end.
std::string checkChainRecords(SpiceInt handle, size_t words, long long fileRecords)
{
    SpiceInt nd = 0, ni = 0, first = 0, last = 0, freeAddress = 0;
    char name[61] = {};
    dafrfr_c(handle, sizeof name, &nd, &ni, name, &first, &last, &freeAddress);
    if (failed_c())
        return takeFailure();
    const double room = double(125 / words);
    std::vector<bool> met(size_t(std::max<long long>(fileRecords, 0) + 1), false);
    SpiceInt before = 0;
    for (double record = first; record != 0;) {
        const std::string named =
            before == 0 ? std::string("its file record") : "summary record " + std::to_string(before);
        if (!whole(record) || record < 2 || record > double(fileRecords))
            return named + " names record " + number(record) + " as the next summary record, outside the file's " +
                   std::to_string(fileRecords) + " records";
        if (met[size_t(record)])
            return "its summary chain, read forward, goes round in a loop";
        met[size_t(record)] = true;
        SpiceDouble control[3] = {};
        SpiceBoolean found = SPICEFALSE;
        dafgsr_c(handle, SpiceInt(record), 1, 3, control, &found);
        if (failed_c() || !found)
            return failed_c() ? takeFailure() : "summary record " + number(record) + " cannot be read";
        if (!whole(control[2]) || control[2] < 0 || control[2] > room)
            return "summary record " + number(record) + " claims " + number(control[2]) +
                   " summaries; it holds at most " + number(room);
        if (control[1] == record)
            return "its summary chain, read backward, goes round in a loop";
        if (control[1] != before)
            return "summary record " + number(record) + " names record " + number(control[1]) + " before it, not " +
                   std::to_string(before);
        before = SpiceInt(record);
        record = control[0];
    }
    if (last != before)
        return "its file record names record " + std::to_string(last) + " as the last summary record, not " +
               std::to_string(before);
    return std::string();
}

struct Segment
{
    int number = 0; // from 1, in the forward order
    const SpiceDouble* summary = nullptr;
    SpiceDouble dc[2] = {};
    SpiceInt ic[6] = {};
};

std::string segmentText(const Segment& s) { return "segment " + std::to_string(s.number); }

// A segment's data words (SPK and CK alike keep their addresses in the last
// two integers) and the refusal for record words that do not fit them.
struct SegmentWords
{
    SpiceInt begin;
    SpiceInt end;
    long long size;
    std::string bad;
};

SegmentWords wordsOf(const Segment& s, const char* kind, SpiceInt type)
{
    const long long size = (long long)s.ic[5] - s.ic[4] + 1;
    return {s.ic[4], s.ic[5], size,
            segmentText(s) + " (" + kind + " type " + std::to_string(type) + ") has record words that do not fit its " +
                std::to_string(size) + " words"};
}

// The segment's trailing words, which describe its records.
bool readTrailer(SpiceInt handle, SpiceInt begin, SpiceInt end, int count, double* words)
{
    if (end - begin + 1 < count)
        return false;
    dafgda_c(handle, end - count + 1, end, words);
    return !failed_c();
}

// Epochs spread evenly over a segment whose type keeps its records in a
// form not listed here.
constexpr int spreadEpochs = 64;

// Epochs to evaluate a segment at: its first, middle and last, and the
// given ones that fall within it; with none given, epochs spread over it.
std::vector<double> epochsWithin(double start, double stop, const std::vector<double>& records)
{
    std::vector<double> epochs{start, start + (stop - start) / 2, stop};
    for (int i = 1; records.empty() && i < spreadEpochs; ++i)
        epochs.push_back(start + (stop - start) * i / spreadEpochs);
    for (const double t : records) {
        if (t >= start && t <= stop)
            epochs.push_back(t);
    }
    return epochs;
}

// The records of an SPK segment of a type that lists them cheaply: the
// middle of each Chebyshev interval (types 2 and 3), the epoch of each state
// (types 8 and 12 evenly spaced, 9 and 13 listed). Empty text when the
// segment's own directory words agree with its size, else why not.
std::string spkRecordEpochs(SpiceInt handle, const Segment& s, std::vector<double>* epochs)
{
    const SpiceInt type = s.ic[3];
    const auto [begin, end, size, bad] = wordsOf(s, "SPK", type);
    if (type == 2 || type == 3) {
        double w[4] = {};
        if (!readTrailer(handle, begin, end, 4, w))
            return failed_c() ? takeFailure() : bad;
        const double init = w[0], intlen = w[1], rsize = w[2], n = w[3];
        const int coefficients = type == 2 ? 3 : 6;
        if (!std::isfinite(init) || !(intlen > 0) || !whole(rsize) || !whole(n) || n < 1 || rsize < 2 + coefficients ||
            std::fmod(rsize - 2, coefficients) != 0 || n * rsize + 4 != double(size))
            return bad;
        for (long long i = 0; i < (long long)n; ++i)
            epochs->push_back(init + (double(i) + 0.5) * intlen);
    } else if (type == 8 || type == 12) {
        double w[4] = {};
        if (!readTrailer(handle, begin, end, 4, w))
            return failed_c() ? takeFailure() : bad;
        const double first = w[0], step = w[1], n = w[3];
        if (!std::isfinite(first) || !(step > 0) || !whole(w[2]) || !whole(n) || n < 1 || 6 * n + 4 != double(size))
            return bad;
        for (long long i = 0; i < (long long)n; ++i)
            epochs->push_back(first + double(i) * step);
    } else if (type == 9 || type == 13) {
        double w[2] = {};
        if (!readTrailer(handle, begin, end, 2, w))
            return failed_c() ? takeFailure() : bad;
        const double n = w[1];
        if (!whole(w[0]) || !whole(n) || n < 1 || 7 * n + std::floor((n - 1) / 100) + 2 != double(size))
            return bad;
        std::vector<double> times(static_cast<size_t>(n));
        dafgda_c(handle, begin + 6 * SpiceInt(n), begin + 7 * SpiceInt(n) - 1, times.data());
        epochs->insert(epochs->end(), times.begin(), times.end());
    }
    return takeFailure();
}

// The same for a CK segment: the time tag of each record (types 1 and 3),
// the start of each record's interval (type 2).
std::string ckRecordTicks(SpiceInt handle, const Segment& s, std::vector<double>* ticks)
{
    const SpiceInt type = s.ic[2];
    const auto [begin, end, size, bad] = wordsOf(s, "CK", type);
    const double record = s.ic[3] != 0 ? 7 : 4;
    double n = 0;
    double recordWords = 0;
    if (type == 1) {
        double w[1] = {};
        if (!readTrailer(handle, begin, end, 1, w))
            return failed_c() ? takeFailure() : bad;
        n = w[0];
        recordWords = record;
        if (!whole(n) || n < 1 || n * (record + 1) + std::floor((n - 1) / 100) + 1 != double(size))
            return bad;
    } else if (type == 2) {
        // The count is not stored: ten words a record (pointing, rates,
        // seconds per tick, start and stop) and the directory of starts.
        recordWords = 8;
        for (long long guess = size / 10; n == 0 && guess >= std::max<long long>(1, size / 10 - 2); --guess) {
            if (10 * guess + (guess - 1) / 100 == size)
                n = double(guess);
        }
        if (n == 0)
            return bad;
    } else if (type == 3) {
        double w[2] = {};
        if (!readTrailer(handle, begin, end, 2, w))
            return failed_c() ? takeFailure() : bad;
        const double intervals = w[0];
        n = w[1];
        recordWords = record;
        if (!whole(n) || !whole(intervals) || n < 1 || intervals < 1 || intervals > n ||
            n * (record + 1) + std::floor((n - 1) / 100) + intervals + std::floor((intervals - 1) / 100) + 2 !=
                double(size))
            return bad;
    } else {
        return std::string();
    }
    std::vector<double> times(static_cast<size_t>(n));
    const SpiceInt first = begin + SpiceInt(n * recordWords);
    dafgda_c(handle, first, first + SpiceInt(n) - 1, times.data());
    ticks->insert(ticks->end(), times.begin(), times.end());
    return takeFailure();
}

// The descriptor's own sense: a span of time, a known type, data inside the
// file.
std::string checkDescriptor(const Segment& s, bool spk, long long fileWords)
{
    const SpiceInt type = spk ? s.ic[3] : s.ic[2];
    const SpiceInt begin = s.ic[4];
    const SpiceInt end = s.ic[5];
    if (!std::isfinite(s.dc[0]) || !std::isfinite(s.dc[1]) || s.dc[0] > s.dc[1])
        return segmentText(s) + " spans " + number(s.dc[0]) + " to " + number(s.dc[1]) + ", which is no span of time";
    if (spk ? !listed(spkTypes, type) : !listed(ckTypes, type))
        return segmentText(s) + " is of " + (spk ? "SPK" : "CK") + " type " + std::to_string(type) +
               ", which the toolkit does not read";
    if (begin < 1 || end < begin || end > fileWords)
        return segmentText(s) + " places its data at addresses " + std::to_string(begin) + " to " +
               std::to_string(end) + ", outside the file's " + std::to_string(fileWords) + " words";
    return std::string();
}

// The segment evaluated by `evaluate` (which returns what failed) at its
// own epochs and at those of its records as `records` lists them.
template <typename Records, typename Evaluate>
std::string evaluateAt(SpiceInt handle, const Segment& s, Records records, Evaluate evaluate)
{
    std::vector<double> epochs;
    std::string failure = records(handle, s, &epochs);
    if (failure.empty())
        epochs = epochsWithin(s.dc[0], s.dc[1], epochs);
    for (size_t i = 0; failure.empty() && i < epochs.size(); ++i)
        failure = evaluate(epochs[i]);
    return failure;
}

std::string evaluateSpk(SpiceInt handle, const Segment& s)
{
    return evaluateAt(handle, s, spkRecordEpochs, [&](double et) {
        SpiceInt frame = 0;
        SpiceInt centre = 0;
        SpiceDouble state[6] = {};
        spkpvn_c(handle, s.summary, et, &frame, state, &centre);
        return failed_c() ? segmentText(s) + " (body " + std::to_string(s.ic[0]) + ") cannot be evaluated at ET " +
                                number(et) + ": " + takeFailure()
                          : std::string();
    });
}

// Pointing as the application asks for it (the toolkit's own search over
// the loaded CK), relative to the segment's own base frame, whatever frame
// that is: the frame is given a name for the search, so that no frame
// kernel or clock is needed to turn the pointing into another frame (the
// application loads those beside; the check reads one file).
std::string evaluateCk(SpiceInt handle, const Segment& s)
{
    static const char frame[] = "KERNELCHECK_SEGMENT_BASE";
    pipool_c("FRAME_KERNELCHECK_SEGMENT_BASE", 1, &s.ic[1]);
    return evaluateAt(handle, s, ckRecordTicks, [&](double ticks) {
        SpiceDouble cmat[3][3] = {};
        SpiceDouble av[3] = {};
        SpiceDouble clock = 0;
        SpiceBoolean found = SPICEFALSE;
        ckgp_c(s.ic[0], ticks, 0.0, frame, cmat, &clock, &found);
        if (s.ic[3] != 0 && !failed_c())
            ckgpav_c(s.ic[0], ticks, 0.0, frame, cmat, av, &clock, &found);
        return failed_c() ? segmentText(s) + " (instrument " + std::to_string(s.ic[0]) +
                                ") cannot be evaluated at tick " + number(ticks) + ": " + takeFailure()
                          : std::string();
    });
}

// The bodies' centres, followed from segment to segment, never come back
// to where they started: the toolkit follows them to build a body's
// position and would go round such a loop for ever. Times are not weighed:
// a file that gives two bodies each relative to the other at any times is
// refused.
std::string checkCentres(const std::map<SpiceInt, std::set<SpiceInt>>& centres)
{
    enum class Mark { Open, Done };
    std::map<SpiceInt, Mark> marks;
    for (const auto& start : centres) {
        if (marks.count(start.first))
            continue;
        // Depth first, with the path so far on a stack of (body, its next centre).
        std::vector<std::pair<SpiceInt, std::set<SpiceInt>::const_iterator>> path{{start.first, start.second.begin()}};
        marks[start.first] = Mark::Open;
        while (!path.empty()) {
            const SpiceInt body = path.back().first;
            const std::set<SpiceInt>& next = centres.at(body);
            if (path.back().second == next.end()) {
                marks[body] = Mark::Done;
                path.pop_back();
                continue;
            }
            const SpiceInt centre = *path.back().second++;
            if (centre == body)
                return "it gives body " + std::to_string(body) + " relative to itself";
            const auto mark = marks.find(centre);
            if (mark != marks.end() && mark->second == Mark::Open)
                return "it gives body " + std::to_string(centre) + " relative to a body that, followed from centre "
                       "to centre, comes back to it";
            if (mark == marks.end() && centres.count(centre)) {
                marks[centre] = Mark::Open;
                path.push_back({centre, centres.at(centre).begin()});
            }
        }
    }
    return std::string();
}

std::string probeSegments(const char* file, SpiceInt handle, const std::string& type,
                          const std::vector<double>& summaries, long long fileWords)
{
    const bool spk = type == "SPK";
    SpiceInt ckHandle = 0;
    if (!spk) {
        cklpf_c(file, &ckHandle);
        if (failed_c())
            return takeFailure();
    }
    std::string failure;
    std::map<SpiceInt, std::set<SpiceInt>> centres;
    for (size_t i = 0; i * 5 < summaries.size() && failure.empty(); ++i) {
        Segment s;
        s.number = int(i) + 1;
        s.summary = summaries.data() + i * 5;
        dafus_c(s.summary, 2, 6, s.dc, s.ic);
        failure = checkDescriptor(s, spk, fileWords);
        if (failure.empty())
            failure = spk ? evaluateSpk(handle, s) : evaluateCk(handle, s);
        if (spk)
            centres[s.ic[0]].insert(s.ic[1]);
    }
    if (failure.empty() && spk)
        failure = checkCentres(centres);
    if (!spk) {
        ckupf_c(ckHandle);
        reset_c();
    }
    return failure;
}

long long fileWordsOf(const char* file)
{
    struct stat info{};
    return stat(file, &info) == 0 ? (long long)info.st_size / 8 : 0;
}

} // namespace

std::string probeDaf(const char* file, const std::string& type)
{
    SpiceInt handle = 0;
    dafopr_c(file, &handle);
    if (failed_c())
        return takeFailure();
    SpiceInt nd = 0;
    SpiceInt ni = 0;
    dafhsf_c(handle, &nd, &ni);
    std::string failure = takeFailure();
    const bool ephemeris = type == "SPK" || type == "CK";
    const long long fileWords = fileWordsOf(file);
    std::vector<double> forward;
    if (failure.empty() && ephemeris && (nd != 2 || ni != 6)) {
        failure = "its segment summaries (ND " + std::to_string(nd) + ", NI " + std::to_string(ni) +
                  ") are not those of " + type + " files (ND 2, NI 6)";
    } else if (failure.empty() && (nd < 0 || nd > 124 || ni < 2 || ni > 250 || nd + (ni + 1) / 2 > 125)) {
        failure = "its segment summaries (ND " + std::to_string(nd) + ", NI " + std::to_string(ni) +
                  ") do not fit a summary record";
    } else if (failure.empty()) {
        const size_t words = size_t(nd + (ni + 1) / 2);
        const size_t room = size_t(fileWords / wordsPerRecord + 1) * (125 / words);
        std::vector<double> backward;
        failure = checkChainRecords(handle, words, fileWords / wordsPerRecord);
        if (failure.empty())
            failure = walkChain(handle, true, words, room, &forward);
        if (failure.empty())
            failure = walkChain(handle, false, words, room, &backward);
        if (failure.empty()) {
            // The backward walk must meet the same summaries in the reverse order.
            bool same = backward.size() == forward.size();
            for (size_t i = 0; same && i < forward.size(); i += words)
                same = std::memcmp(&forward[i], &backward[backward.size() - i - words], words * sizeof(double)) == 0;
            if (!same)
                failure = "its summary chain reads " + std::to_string(backward.size() / words) +
                          " segments backward but " + std::to_string(forward.size() / words) + " forward";
        }
    }
    if (failure.empty() && ephemeris)
        failure = probeSegments(file, handle, type, forward, fileWords);
    if (failure.empty() && type == "SPK") {
        // The application lists the file's bodies once per file.
        Cell<SpiceInt> ids(SPICE_INT, idRoom);
        spkobj_c(file, &ids.cell);
        const std::string message = failed_c() ? shortMessage() : std::string();
        reset_c();
        if (!message.empty())
            dafcls_c(handle); // a failed spkobj_c leaves its own opening behind
        if (message != "SPICE(CELLTOOSMALL)")
            failure = message;
    }
    reset_c();
    dafcls_c(handle);
    reset_c();
    return failure;
}

} // namespace kernelprobe
