// The reads of a DAF file: its summary chain both ways (the toolkit's SPK
// and CK searches walk it from the last summary back), every segment's
// descriptor, every SPK, CK or binary PCK segment's data words read in bulk
// and checked (dafrecords.h), and each such segment evaluated as the
// application's position, attitude and orientation reads evaluate it, at a
// bounded set of epochs, with what comes out checked too.
#include "dafrecords.h"
#include "kernelprobe.h"
#include "probesupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace kernelprobe {

namespace {

// Objects the application keeps at most: the check's own list of an SPK's
// bodies grows to whatever the file holds.
constexpr SpiceInt idRoom = 1024;

// Pairs of body and centre the check follows at most (8 bytes each); a file
// that gives more is no ephemeris the application can use.
constexpr size_t linkRoom = 2000000;

// Records of a DAF are 128 double words; addresses count words from 1.
constexpr long long wordsPerRecord = 128;

// The SPK, CK and binary PCK types the toolkit evaluates.
constexpr SpiceInt spkTypes[] = {1, 2, 3, 5, 8, 9, 10, 12, 13, 14, 15, 17, 18, 19, 20, 21};
constexpr SpiceInt ckTypes[] = {1, 2, 3, 4, 5, 6};
constexpr SpiceInt pckTypes[] = {2, 3, 20};

template <size_t N>
bool listed(const SpiceInt (&types)[N], SpiceInt type)
{
    return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

std::string number(double value) { return numberText(value); }

bool whole(double value) { return std::isfinite(value) && value == std::floor(value); }

// A summary's words folded into one number, the same whichever way the
// chain is walked: a walk that meets other summaries, or the same in
// another order, gives another sum.
struct ChainSum
{
    static uint64_t hash(const SpiceDouble* words, size_t count)
    {
        uint64_t h = 1469598103934665603ull;
        const auto* bytes = reinterpret_cast<const unsigned char*>(words);
        for (size_t i = 0; i < count * sizeof(SpiceDouble); ++i)
            h = (h ^ bytes[i]) * 1099511628211ull;
        return h;
    }
    static constexpr uint64_t factor = 0x9E3779B97F4A7C15ull;
    size_t count = 0;
    uint64_t sum = 0;
    uint64_t power = 1;
    // Forward, summary i adds hash * factor^i; backward, the same sum by
    // Horner's rule from the last summary.
    void addForward(uint64_t h)
    {
        sum += h * power;
        power *= factor;
        ++count;
    }
    void addBackward(uint64_t h)
    {
        sum = sum * factor + h;
        ++count;
    }
};

// The summary chain read one way by the toolkit's own walk, at most `room`
// summaries, which is more than the file's records can hold, so a walk that
// would go on is a loop in the chain.
std::string walkChain(SpiceInt handle, bool forward, size_t words, size_t room, ChainSum* sum)
{
    if (forward)
        dafbfs_c(handle);
    else
        dafbbs_c(handle);
    SpiceBoolean more = SPICEFALSE;
    forward ? daffna_c(&more) : daffpa_c(&more);
    while (more && !failed_c()) {
        if (sum->count >= room)
            return std::string("its summary chain, read ") + (forward ? "forward" : "backward") +
                   ", goes round in a loop";
        SpiceDouble summary[125] = {};
        dafgs_c(summary);
        const uint64_t h = ChainSum::hash(summary, words);
        forward ? sum->addForward(h) : sum->addBackward(h);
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

// Every summary in the forward order, read a summary record at a time from
// the chain checkChainRecords found sound, without the toolkit's search
// (which the evaluations use themselves): `each` returns what failed.
template <typename Each>
std::string forEachSummary(SpiceInt handle, size_t words, Each each)
{
    SpiceInt nd = 0, ni = 0, first = 0, last = 0, freeAddress = 0;
    char name[61] = {};
    dafrfr_c(handle, sizeof name, &nd, &ni, name, &first, &last, &freeAddress);
    for (SpiceInt record = first; record != 0 && !failed_c();) {
        SpiceDouble words128[wordsPerRecord] = {};
        SpiceBoolean found = SPICEFALSE;
        dafgsr_c(handle, record, 1, SpiceInt(wordsPerRecord), words128, &found);
        if (failed_c() || !found)
            break;
        for (int k = 0; k < int(words128[2]); ++k) {
            const std::string failure = each(words128 + 3 + size_t(k) * words);
            if (!failure.empty())
                return failure;
        }
        record = SpiceInt(words128[0]);
    }
    return failed_c() ? takeFailure() : std::string();
}

// The descriptor's own sense: a span of time, a known type, data inside the
// file.
std::string checkDescriptor(const DafSegment& s, DafKind kind, long long fileWords)
{
    const SpiceInt type = s.type(kind);
    const SpiceInt begin = s.begin(kind);
    const SpiceInt end = s.end(kind);
    const std::string segment = "segment " + std::to_string(s.number);
    if (!std::isfinite(s.dc[0]) || !std::isfinite(s.dc[1]) || s.dc[0] > s.dc[1])
        return segment + " spans " + number(s.dc[0]) + " to " + number(s.dc[1]) + ", which is no span of time";
    const bool known = kind == DafKind::Spk  ? listed(spkTypes, type)
                       : kind == DafKind::Ck ? listed(ckTypes, type)
                                             : listed(pckTypes, type);
    if (!known)
        return segment + " is of " + (kind == DafKind::Spk ? "SPK" : kind == DafKind::Ck ? "CK" : "binary PCK") +
               " type " + std::to_string(type) + ", which the toolkit does not read";
    if (begin < 1 || end < begin || end > fileWords)
        return segment + " places its data at addresses " + std::to_string(begin) + " to " + std::to_string(end) +
               ", outside the file's " + std::to_string(fileWords) + " words";
    return std::string();
}

// Epochs spread evenly over a segment whose type keeps its records in a
// form not listed.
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

// What a rotation the toolkit gives must be: finite, and a rotation.
std::string rotationProblem(const SpiceDouble m[3][3])
{
    for (int i = 0; i < 9; ++i) {
        if (!std::isfinite(m[i / 3][i % 3]))
            return "its rotation holds " + number(m[i / 3][i % 3]);
    }
    return isrot_c(m, 1e-2, 1e-2) ? std::string() : "what it gives is not a rotation";
}

std::string evaluateSpk(SpiceInt handle, const DafSegment& s, double et)
{
    SpiceInt frame = 0;
    SpiceInt centre = 0;
    SpiceDouble state[6] = {};
    spkpvn_c(handle, s.summary, et, &frame, state, &centre);
    std::string why = failed_c() ? takeFailure() : stateProblem(state);
    return why.empty() ? why
                       : segmentName(s, DafKind::Spk) + " (body " + std::to_string(s.ic[0]) +
                             ") cannot be evaluated at ET " + number(et) + ": " + why;
}

// Pointing as the application asks for it (the toolkit's own search over
// the loaded CK), relative to the segment's own base frame, whatever frame
// that is: the frame is given a name for the search, so that no frame
// kernel or clock is needed to turn the pointing into another frame (the
// application loads those beside; the check reads one file).
const char ckBaseFrame[] = "KERNELCHECK_SEGMENT_BASE";

void nameCkBase(const DafSegment& s) { pipool_c("FRAME_KERNELCHECK_SEGMENT_BASE", 1, &s.ic[1]); }

std::string evaluateCk(const DafSegment& s, double ticks)
{
    SpiceDouble cmat[3][3] = {};
    SpiceDouble av[3] = {};
    SpiceDouble clock = 0;
    SpiceBoolean found = SPICEFALSE;
    ckgp_c(s.ic[0], ticks, 0.0, ckBaseFrame, cmat, &clock, &found);
    std::string why = failed_c() ? takeFailure() : found ? rotationProblem(cmat) : std::string();
    if (why.empty() && s.ic[3] != 0) {
        ckgpav_c(s.ic[0], ticks, 0.0, ckBaseFrame, cmat, av, &clock, &found);
        why = failed_c() ? takeFailure() : found ? rateProblem(av) : std::string();
    }
    return why.empty() ? why
                       : segmentName(s, DafKind::Ck) + " (instrument " + std::to_string(s.ic[0]) +
                             ") cannot be evaluated at tick " + number(ticks) + ": " + why;
}

// A body's orientation as the application's frame transformations ask for
// it: through a frame of the PCK class defined here for the segment's body,
// turned from the segment's own inertial frame, with its rate of change.
const char pckFrame[] = "KERNELCHECK_BODY_FRAME";

void namePckFrame(const DafSegment& s)
{
    static const SpiceInt code = 1999999;
    const SpiceInt pckClass = 2;
    pipool_c("FRAME_KERNELCHECK_BODY_FRAME", 1, &code);
    pcpool_c("FRAME_1999999_NAME", 1, sizeof pckFrame, pckFrame);
    pipool_c("FRAME_1999999_CLASS", 1, &pckClass);
    pipool_c("FRAME_1999999_CLASS_ID", 1, &s.ic[0]);
    pipool_c("FRAME_1999999_CENTER", 1, &s.ic[0]);
}

std::string evaluatePck(const DafSegment& s, double et)
{
    char base[33] = {};
    frmnam_c(s.ic[1], sizeof base, base);
    std::string why;
    if (base[0] == '\0') {
        why = "it is relative to frame " + std::to_string(s.ic[1]) + ", which the toolkit does not know";
    } else {
        SpiceDouble xform[6][6] = {};
        sxform_c(base, pckFrame, et, xform);
        SpiceDouble rotation[3][3] = {};
        double turn = 0;
        for (int i = 0; i < 9; ++i) {
            rotation[i / 3][i % 3] = xform[i / 3][i % 3];
            turn = std::fmax(turn, std::fabs(xform[3 + i / 3][i % 3]));
            if (std::isnan(xform[3 + i / 3][i % 3]))
                turn = INFINITY;
        }
        why = failed_c() ? takeFailure() : rotationProblem(rotation);
        if (why.empty() && !(turn <= fastestTurn))
            why = "it turns at " + number(turn) + " rad/s, beyond " + number(fastestTurn) + " rad/s";
    }
    return why.empty() ? why
                       : segmentName(s, DafKind::Pck) + " (body frame " + std::to_string(s.ic[0]) +
                             ") cannot be evaluated at ET " + number(et) + ": " + why;
}

// The bodies' centres, followed from segment to segment, never come back
// to where they started: the toolkit follows them to build a body's
// position and would go round such a loop for ever. Times are not weighed:
// a file that gives two bodies each relative to the other at any times is
// refused. `links` holds (body, centre) pairs, sorted and each once.
std::string checkCentres(const std::vector<std::pair<SpiceInt, SpiceInt>>& links)
{
    std::vector<SpiceInt> bodies;
    for (const auto& link : links) {
        if (bodies.empty() || bodies.back() != link.first)
            bodies.push_back(link.first);
    }
    const auto firstLink = [&links](SpiceInt body) {
        return size_t(std::lower_bound(links.begin(), links.end(), std::make_pair(body, INT_MIN)) - links.begin());
    };
    enum Mark : char { Unseen, Open, Done };
    std::vector<char> marks(bodies.size(), Unseen);
    for (size_t start = 0; start < bodies.size(); ++start) {
        if (marks[start] != Unseen)
            continue;
        // Depth first, with the path so far on a stack of (body, its next link).
        std::vector<std::pair<size_t, size_t>> path{{start, firstLink(bodies[start])}};
        marks[start] = Open;
        while (!path.empty()) {
            const size_t body = path.back().first;
            const size_t link = path.back().second++;
            if (link == links.size() || links[link].first != bodies[body]) {
                marks[body] = Done;
                path.pop_back();
                continue;
            }
            const SpiceInt centre = links[link].second;
            if (centre == bodies[body])
                return "it gives body " + std::to_string(centre) + " relative to itself";
            const auto at = std::lower_bound(bodies.begin(), bodies.end(), centre);
            if (at == bodies.end() || *at != centre)
                continue;
            const size_t next = size_t(at - bodies.begin());
            if (marks[next] == Open)
                return "it gives body " + std::to_string(centre) + " relative to a body that, followed from centre "
                       "to centre, comes back to it";
            if (marks[next] == Unseen) {
                marks[next] = Open;
                path.push_back({next, firstLink(centre)});
            }
        }
    }
    return std::string();
}

std::string tooManyLinks()
{
    return "it gives bodies relative to centres in more than " + std::to_string(linkRoom) + " different ways";
}

void keepOnce(std::vector<std::pair<SpiceInt, SpiceInt>>* links)
{
    std::sort(links->begin(), links->end());
    links->erase(std::unique(links->begin(), links->end()), links->end());
}

// Every segment's descriptor and words, then the toolkit's evaluation of it
// at its epochs; for an SPK, the bodies' centres and the file's list of
// bodies as the application makes it.
// Pointing and orientation are evaluated through the toolkit's search over
// the file's segments, whose cost grows with their number: beyond this many
// evaluations a file, only every so many segments are evaluated, at their
// start and middle, so that the cost stays linear in the file's size. Every
// segment's words are read and checked all the same.
constexpr size_t searchedEvaluations = 2000;

std::string probeSegments(const char* file, SpiceInt handle, DafKind kind, size_t words, size_t segments,
                          long long fileWords)
{
    const bool searched = kind != DafKind::Spk;
    const size_t stride = searched && segments * 5 > searchedEvaluations
                              ? (segments + searchedEvaluations - 1) / searchedEvaluations
                              : 0;
    SpiceInt loaded = 0;
    if (kind == DafKind::Ck)
        cklpf_c(file, &loaded);
    if (kind == DafKind::Pck)
        pcklof_c(file, &loaded);
    if (failed_c())
        return takeFailure();
    std::vector<std::pair<SpiceInt, SpiceInt>> links;
    int number = 0;
    std::string failure = forEachSummary(handle, words, [&](const SpiceDouble* summary) {
        DafSegment s;
        s.number = ++number;
        std::copy(summary, summary + 5, s.summary);
        dafus_c(s.summary, 2, kind == DafKind::Pck ? 5 : 6, s.dc, s.ic);
        std::string why = checkDescriptor(s, kind, fileWords);
        std::vector<double> recordEpochs;
        if (why.empty())
            why = checkSegmentWords(handle, kind, s, &recordEpochs);
        std::vector<double> epochs = epochsWithin(s.dc[0], s.dc[1], recordEpochs);
        if (stride > 0)
            epochs.resize(size_t(s.number - 1) % stride == 0 ? 2 : 0);
        // The frames are named once a segment: each change to the pool
        // makes the toolkit look its frames up again.
        if (why.empty() && kind == DafKind::Ck)
            nameCkBase(s);
        if (why.empty() && kind == DafKind::Pck)
            namePckFrame(s);
        for (size_t i = 0; why.empty() && i < epochs.size(); ++i) {
            why = kind == DafKind::Spk  ? evaluateSpk(handle, s, epochs[i])
                  : kind == DafKind::Ck ? evaluateCk(s, epochs[i])
                                        : evaluatePck(s, epochs[i]);
        }
        if (kind == DafKind::Spk) {
            links.push_back({s.ic[0], s.ic[1]});
            if (links.size() > 2 * linkRoom) {
                keepOnce(&links);
                if (why.empty() && links.size() > linkRoom)
                    why = tooManyLinks();
            }
        }
        return why;
    });
    keepOnce(&links);
    if (failure.empty() && links.size() > linkRoom)
        failure = tooManyLinks();
    if (failure.empty() && kind == DafKind::Spk)
        failure = checkCentres(links);
    if (failure.empty() && kind == DafKind::Spk) {
        // The application lists the file's bodies once per file; here the
        // list has room for every body the file gives.
        size_t bodies = 0;
        for (size_t i = 0; i < links.size(); ++i)
            bodies += i == 0 || links[i].first != links[i - 1].first ? 1 : 0;
        Cell<SpiceInt> ids(SPICE_INT, std::max<SpiceInt>(idRoom, SpiceInt(bodies) + 1));
        spkobj_c(file, &ids.cell);
        if (failed_c()) {
            failure = takeFailure();
            dafcls_c(handle); // a failed spkobj_c leaves its own opening behind
        }
    }
    if (kind == DafKind::Ck)
        ckupf_c(loaded);
    if (kind == DafKind::Pck)
        pckuof_c(loaded);
    reset_c();
    return failure;
}

long long fileWordsOf(const char* file)
{
    struct stat info{};
    return stat(file, &info) == 0 ? (long long)info.st_size / 8 : 0;
}

std::string& leapsecondsKernel()
{
    static std::string path;
    return path;
}

} // namespace

void useLeapseconds(const std::string& path) { leapsecondsKernel() = path; }

std::string leapseconds() { return leapsecondsKernel(); }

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
    const bool read = type == "SPK" || type == "CK" || type == "PCK";
    const SpiceInt kindNi = type == "PCK" ? 5 : 6;
    const DafKind kind = type == "SPK" ? DafKind::Spk : type == "CK" ? DafKind::Ck : DafKind::Pck;
    const long long fileWords = fileWordsOf(file);
    const size_t words = size_t(nd + (ni + 1) / 2);
    size_t segments = 0;
    if (failure.empty() && read && (nd != 2 || ni != kindNi)) {
        failure = "its segment summaries (ND " + std::to_string(nd) + ", NI " + std::to_string(ni) +
                  ") are not those of " + type + " files (ND 2, NI " + std::to_string(kindNi) + ")";
    } else if (failure.empty() && (nd < 0 || nd > 124 || ni < 2 || ni > 250 || nd + (ni + 1) / 2 > 125)) {
        failure = "its segment summaries (ND " + std::to_string(nd) + ", NI " + std::to_string(ni) +
                  ") do not fit a summary record";
    } else if (failure.empty()) {
        const size_t room = size_t(fileWords / wordsPerRecord + 1) * (125 / words);
        failure = checkChainRecords(handle, words, fileWords / wordsPerRecord);
        ChainSum forward;
        ChainSum backward;
        if (failure.empty())
            failure = walkChain(handle, true, words, room, &forward);
        if (failure.empty())
            failure = walkChain(handle, false, words, room, &backward);
        // The backward walk must meet the same summaries in the reverse order.
        if (failure.empty() && (backward.count != forward.count || backward.sum != forward.sum))
            failure = "its summary chain reads " + std::to_string(backward.count) + " segments backward but " +
                      std::to_string(forward.count) + " forward, or other ones";
        segments = forward.count;
    }
    if (failure.empty() && read) {
        // A type 10 SPK is read with the leapseconds the data set brings.
        if (!leapsecondsKernel().empty() && kind == DafKind::Spk)
            ldpool_c(leapsecondsKernel().c_str());
        failure = takeFailure();
        if (failure.empty())
            failure = probeSegments(file, handle, kind, words, segments, fileWords);
    }
    reset_c();
    dafcls_c(handle);
    reset_c();
    return failure;
}

} // namespace kernelprobe
