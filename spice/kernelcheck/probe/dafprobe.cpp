// The reads of a DAF file: its summary chain both ways (the toolkit's SPK
// and CK searches walk it from the last summary back), every segment's
// descriptor, every SPK, CK or binary PCK segment's data words read in bulk
// and checked (dafrecords.h), and each such segment evaluated by the
// toolkit's readers that the application's position, attitude and
// orientation reads use, at a bounded set of epochs, with what comes out
// checked too. The check's cost grows with the file's segments as with its
// records, one by one: no step searches all segments for each segment.
#include "dafrecords.h"
#include "kernelprobe.h"
#include "probesupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace kernelprobe {

namespace {

// Objects the application keeps at most in its list of an SPK's bodies.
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
// given ones (in order) that fall within it, each once; with none given,
// epochs spread over it. A segment of a few records begins and ends at
// them: evaluated once each, a file of many small segments costs a third
// less.
std::vector<double> epochsWithin(double start, double stop, const std::vector<double>& records)
{
    const double middle = start + (stop - start) / 2;
    std::vector<double> epochs{start, middle, stop};
    for (int i = 1; records.empty() && i < spreadEpochs; ++i)
        epochs.push_back(start + (stop - start) * i / spreadEpochs);
    for (const double t : records) {
        if (t > start && t < stop && t != middle && t != epochs.back())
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

// Pointing evaluated by the toolkit's own reader of the segment, given by
// its handle and descriptor, in the segment's own base frame, whatever
// frame that is (no frame kernel or clock is needed; the application loads
// those beside, the check reads one file). Not through ckgp_c: its search
// walks the instrument's segments from the file's last back to the one that
// covers the tick, so that evaluating every segment of a file costs the
// square of their number, and beyond the segments the toolkit keeps in its
// search table (more than 40,000, fewer than 120,000) every walk reads the
// summaries from the file again: half a second a walk at 120,000 segments.
std::string evaluateCk(SpiceInt handle, const DafSegment& s, double ticks)
{
    SpiceDouble columns[9] = {};
    SpiceDouble av[3] = {};
    SpiceDouble clock = 0;
    SpiceDouble tolerance = 0;
    SpiceInt file = handle;
    SpiceDouble descriptor[5];
    std::copy(s.summary, s.summary + 5, descriptor);
    SpiceBoolean needRates = s.ic[3] != 0 ? SPICETRUE : SPICEFALSE;
    SpiceBoolean found = SPICEFALSE;
    ckpfs_(&file, descriptor, &ticks, &tolerance, &needRates, columns, av, &clock, &found);
    SpiceDouble cmat[3][3];
    for (int i = 0; i < 9; ++i)
        cmat[i % 3][i / 3] = columns[i];
    std::string why = failed_c() ? takeFailure() : found ? rotationProblem(cmat) : std::string();
    if (why.empty() && found && needRates)
        why = rateProblem(av);
    return why.empty() ? why
                       : segmentName(s, DafKind::Ck) + " (instrument " + std::to_string(s.ic[0]) +
                             ") cannot be evaluated at tick " + number(ticks) + ": " + why;
}

// What an orientation the toolkit gives must be: finite, a rotation, and
// turning no faster than anything real (its rate of change, the lower left
// block of the state transformation).
std::string orientationProblem(const SpiceDouble xform[6][6])
{
    SpiceDouble rotation[3][3] = {};
    double turn = 0;
    for (int i = 0; i < 9; ++i) {
        rotation[i / 3][i % 3] = xform[i / 3][i % 3];
        turn = std::fmax(turn, std::fabs(xform[3 + i / 3][i % 3]));
        if (std::isnan(xform[3 + i / 3][i % 3]))
            turn = INFINITY;
    }
    std::string why = rotationProblem(rotation);
    if (why.empty() && !(turn <= fastestTurn))
        why = "it turns at " + number(turn) + " rad/s, beyond " + number(fastestTurn) + " rad/s";
    return why;
}

std::string pckFailure(const DafSegment& s, double et, const std::string& why)
{
    return why.empty() ? why
                       : segmentName(s, DafKind::Pck) + " (body frame " + std::to_string(s.ic[0]) +
                             ") cannot be evaluated at ET " + number(et) + ": " + why;
}

// The frame a binary PCK segment turns from, which the toolkit must know.
std::string pckBaseProblem(const DafSegment& s, char (&base)[33])
{
    frmnam_c(s.ic[1], sizeof base, base);
    return base[0] != '\0' ? std::string()
                            : pckFailure(s, s.dc[0],
                                         "it is relative to frame " + std::to_string(s.ic[1]) +
                                             ", which the toolkit does not know");
}

// A body's orientation as the application's frame transformations ask for
// it: through a frame of the PCK class defined here for the segment's body,
// turned from the segment's own frame, with its rate of change.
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

// Through the frame transformations, which search the body's segments for
// the one that covers the epoch: the frame named for the segment's body
// (namePckFrame) turned from `base`.
std::string evaluatePckSearched(const DafSegment& s, const char* base, double et)
{
    SpiceDouble xform[6][6] = {};
    sxform_c(base, pckFrame, et, xform);
    return pckFailure(s, et, failed_c() ? takeFailure() : orientationProblem(xform));
}

// A type 2 segment's orientation evaluated by the toolkit's own reader of
// the segment, given by its handle and descriptor, made a state
// transformation as the frame transformations make it. Not through them:
// their search walks the body's segments from the last loaded back to the
// one that covers the epoch, so that evaluating every segment of a file
// costs the square of their number (40,000 segments of one body, evaluated
// at every 20th segment only, took 70 to 108 s). Called only once the
// segment's words are found sound: its records then fit `record`.
std::string evaluatePckSegment(SpiceInt handle, const DafSegment& s, double et)
{
    SpiceInt file = handle;
    SpiceDouble descriptor[5];
    std::copy(s.summary, s.summary + 5, descriptor);
    SpiceDouble epoch = et;
    SpiceDouble record[pckChebyshevRoom + 1] = {}; // the record's size, then its words
    SpiceDouble angles[6] = {};
    pckr02_(&file, descriptor, &epoch, record);
    if (!failed_c())
        pcke02_(&epoch, record, angles);
    const SpiceDouble eulang[6] = {angles[2], angles[1], angles[0], angles[5], angles[4], angles[3]};
    SpiceDouble xform[6][6] = {};
    if (!failed_c())
        eul2xf_c(eulang, 3, 1, 3, xform);
    return pckFailure(s, et, failed_c() ? takeFailure() : orientationProblem(xform));
}

// The bodies' centres, followed from segment to segment at one epoch, never
// come back to where they started: the toolkit follows them to build a
// body's position and would go round such a loop for ever. Segments that
// never hold at the same time make no loop: body A may be given relative to
// B one hour and B relative to A later. `links` holds the (body, centre)
// pairs, sorted and each once; a loop of them regardless of time is looked
// for first, in one pass, and only the segments of pairs that could form
// one are read again with their spans of time.
using Link = std::pair<SpiceInt, SpiceInt>;

struct CentreGraph
{
    explicit CentreGraph(const std::vector<Link>& pairs) : links(pairs)
    {
        for (size_t i = 0; i < links.size(); ++i) {
            if (bodies.empty() || bodies.back() != links[i].first) {
                bodies.push_back(links[i].first);
                firstLink.push_back(i);
            }
        }
        firstLink.push_back(links.size());
    }
    // The body's place in `bodies`, or -1 for a centre given no centre.
    long indexOf(SpiceInt body) const
    {
        const auto at = std::lower_bound(bodies.begin(), bodies.end(), body);
        return at == bodies.end() || *at != body ? -1 : long(at - bodies.begin());
    }
    const std::vector<Link>& links;
    std::vector<SpiceInt> bodies;
    std::vector<size_t> firstLink; // of each body in `links`, and the end
};

// The strongly connected parts of the graph of every pair, whatever their
// times (Tarjan's, without recursion): a loop at any epoch lies inside one.
// Gives each body its part's number.
std::vector<uint32_t> componentsOf(const CentreGraph& g)
{
    const size_t n = g.bodies.size();
    // Numbers of at most the pairs the check follows (linkRoom).
    constexpr uint32_t none = UINT32_MAX;
    std::vector<uint32_t> order(n, none), low(n, 0), component(n, none);
    std::vector<size_t> stack;
    uint32_t counter = 0, components = 0;
    for (size_t root = 0; root < n; ++root) {
        if (order[root] != none)
            continue;
        std::vector<std::pair<size_t, size_t>> path{{root, g.firstLink[root]}};
        order[root] = low[root] = counter++;
        stack.push_back(root);
        while (!path.empty()) {
            const size_t body = path.back().first;
            const size_t link = path.back().second++;
            if (link < g.firstLink[body + 1]) {
                const long next = g.indexOf(g.links[link].second);
                if (next < 0)
                    continue;
                if (order[size_t(next)] == none) {
                    order[size_t(next)] = low[size_t(next)] = counter++;
                    stack.push_back(size_t(next));
                    path.push_back({size_t(next), g.firstLink[size_t(next)]});
                } else if (component[size_t(next)] == none) {
                    low[body] = std::min(low[body], order[size_t(next)]);
                }
                continue;
            }
            path.pop_back();
            if (!path.empty())
                low[path.back().first] = std::min(low[path.back().first], low[body]);
            if (low[body] == order[body]) {
                size_t member = none;
                do {
                    member = stack.back();
                    stack.pop_back();
                    component[member] = components;
                } while (member != body);
                ++components;
            }
        }
    }
    return component;
}

// A pair's span of time, from one or more of its segments.
struct Span
{
    size_t link; // in `links`
    double start;
    double stop;
};

// Along the epochs, pairs coming into force and going out of it: a pair
// that comes into force while its centre leads back to its body through
// pairs in force closes a loop at that epoch. Spans are closed: at an epoch
// where one segment ends and another begins, the toolkit finds both, so
// pairs come into force before others at the same epoch go out of it.
std::string loopInTime(const CentreGraph& g, std::vector<Span> spans)
{
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        return a.link != b.link ? a.link < b.link : a.start < b.start;
    });
    // A pair's overlapping spans merged, so that each pair is in force once
    // at a time.
    std::vector<Span> merged;
    for (const Span& span : spans) {
        if (!merged.empty() && merged.back().link == span.link && span.start <= merged.back().stop)
            merged.back().stop = std::max(merged.back().stop, span.stop);
        else
            merged.push_back(span);
    }
    struct Event
    {
        double at;
        bool ends;
        size_t link;
    };
    std::vector<Event> events;
    events.reserve(2 * merged.size());
    for (const Span& span : merged) {
        events.push_back({span.start, false, span.link});
        events.push_back({span.stop, true, span.link});
    }
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.at != b.at ? a.at < b.at : a.ends < b.ends;
    });
    // The pairs' bodies and centres by their places in `bodies`, and the
    // pairs that lead into each body.
    std::vector<uint32_t> from(g.links.size()), to(g.links.size()), firstInto(g.bodies.size() + 1, 0);
    for (size_t link = 0; link < g.links.size(); ++link) {
        const long centre = g.indexOf(g.links[link].second);
        from[link] = uint32_t(g.indexOf(g.links[link].first));
        to[link] = centre < 0 ? UINT32_MAX : uint32_t(centre);
        if (centre >= 0)
            ++firstInto[size_t(centre) + 1];
    }
    for (size_t body = 0; body < g.bodies.size(); ++body)
        firstInto[body + 1] += firstInto[body];
    std::vector<uint32_t> into(firstInto.back());
    {
        std::vector<uint32_t> next(firstInto.begin(), firstInto.end() - 1);
        for (size_t link = 0; link < g.links.size(); ++link) {
            if (to[link] != UINT32_MAX)
                into[next[to[link]]++] = uint32_t(link);
        }
    }
    // The bodies kept in an order in which every pair in force leads from
    // an earlier body to a later one (an order no pair going out of force
    // upsets). A pair coming into force that leads backward is searched
    // for a loop only between its two places, and the bodies there are
    // reordered (Pearce and Kelly's dynamic order): a file of long chains
    // of centres costs about as much as one of short ones.
    std::vector<uint32_t> place(g.bodies.size());
    for (size_t body = 0; body < place.size(); ++body)
        place[body] = uint32_t(body);
    std::vector<char> inForce(g.links.size(), 0);
    std::vector<size_t> seen(g.bodies.size(), 0);
    size_t search = 0;
    std::vector<uint32_t> todo, ahead, behind, places;
    // The bodies reached from `start`, each once a search, through the
    // neighbours `step(at, visit)` gives; true when `stop` is among them.
    const auto reach = [&](uint32_t start, uint32_t stop, std::vector<uint32_t>* reached, auto step) {
        reached->clear();
        todo.assign(1, start);
        seen[start] = search;
        while (!todo.empty()) {
            const uint32_t at = todo.back();
            todo.pop_back();
            if (at == stop)
                return true;
            reached->push_back(at);
            step(at, [&](uint32_t next) {
                if (seen[next] != search) {
                    seen[next] = search;
                    todo.push_back(next);
                }
            });
        }
        return false;
    };
    for (const Event& event : events) {
        const size_t link = event.link;
        if (event.ends) {
            inForce[link] = 0;
            continue;
        }
        inForce[link] = 1;
        const uint32_t body = from[link], centre = to[link];
        if (place[centre] > place[body])
            continue;
        // Forward from the centre, through bodies up to the body's place:
        // reaching the body is a loop. Then backward from the body, through
        // bodies down to the centre's place.
        ++search;
        if (reach(centre, body, &ahead, [&](uint32_t at, auto visit) {
                for (size_t out = g.firstLink[at]; out < g.firstLink[at + 1]; ++out) {
                    if (inForce[out] && to[out] != UINT32_MAX && place[to[out]] <= place[body])
                        visit(to[out]);
                }
            }))
            return "it gives body " + std::to_string(g.bodies[centre]) +
                   " relative to a body that, followed from centre to centre, comes back to it, at ET " +
                   number(event.at);
        reach(body, UINT32_MAX, &behind, [&](uint32_t at, auto visit) {
            for (size_t in = firstInto[at]; in < firstInto[at + 1]; ++in) {
                if (inForce[into[in]] && place[from[into[in]]] >= place[centre])
                    visit(from[into[in]]);
            }
        });
        // Those behind the body come first, then those ahead of the centre,
        // in the places both held, each group in its former order.
        const auto byPlace = [&place](uint32_t x, uint32_t y) { return place[x] < place[y]; };
        std::sort(behind.begin(), behind.end(), byPlace);
        std::sort(ahead.begin(), ahead.end(), byPlace);
        places.clear();
        for (const uint32_t x : behind)
            places.push_back(place[x]);
        for (const uint32_t x : ahead)
            places.push_back(place[x]);
        std::sort(places.begin(), places.end());
        size_t k = 0;
        for (const uint32_t x : behind)
            place[x] = places[k++];
        for (const uint32_t x : ahead)
            place[x] = places[k++];
    }
    return std::string();
}

// `spansOf(keep, into)` reads the spans of the segments of the pairs `keep`
// takes, again from the file.
template <typename SpansOf>
std::string checkCentres(const std::vector<Link>& links, SpansOf spansOf)
{
    for (const Link& link : links) {
        if (link.first == link.second)
            return "it gives body " + std::to_string(link.first) + " relative to itself";
    }
    const CentreGraph g(links);
    const std::vector<uint32_t> component = componentsOf(g);
    // Pairs inside a part of more than one body.
    std::vector<char> inLoop(links.size(), 0);
    bool any = false;
    for (size_t i = 0; i < links.size(); ++i) {
        const long body = g.indexOf(links[i].first);
        const long centre = g.indexOf(links[i].second);
        inLoop[i] = centre >= 0 && component[size_t(body)] == component[size_t(centre)];
        any = any || inLoop[i];
    }
    if (!any)
        return std::string();
    std::vector<Span> spans;
    const std::string failure = spansOf(
        [&](const Link& link) {
            const auto at = std::lower_bound(links.begin(), links.end(), link);
            return at != links.end() && *at == link && inLoop[size_t(at - links.begin())]
                       ? long(at - links.begin())
                       : -1L;
        },
        &spans);
    return failure.empty() ? loopInTime(g, std::move(spans)) : failure;
}

std::string tooManyLinks()
{
    return "it gives bodies relative to centres in more than " + std::to_string(linkRoom) + " different ways";
}

void keepOnce(std::vector<Link>* links)
{
    std::sort(links->begin(), links->end());
    links->erase(std::unique(links->begin(), links->end()), links->end());
}

// Every segment's descriptor and words, then the toolkit's evaluation of it
// at its epochs; for an SPK, the bodies' centres and the file's list of
// bodies as the application makes it.
// Positions, pointing and type 2 orientation are evaluated segment by
// segment. Binary PCK types 3 and 20 only through the frame
// transformations, whose search over the body's segments grows with their
// number: beyond this many evaluations a file, only every so many of those
// segments are evaluated, at their start and middle. Every segment's words
// are read and checked all the same.
constexpr size_t searchedEvaluations = 2000;

std::string probeSegments(const char* file, SpiceInt handle, DafKind kind, size_t words, size_t segments,
                          long long fileWords)
{
    const size_t stride = kind == DafKind::Pck && segments * 5 > searchedEvaluations
                              ? (segments + searchedEvaluations - 1) / searchedEvaluations
                              : 0;
    // The frames type 2 segments turn from, each evaluated once through the
    // frame transformations as well: a segment's own reader gives the
    // rotation from its frame, but not whether the toolkit can chain that
    // frame to the others (a frame it knows by name that is not inertial
    // needs data of its own, which the application would lack just as the
    // check does). They are the frames the toolkit knows, so the searches
    // are bounded by those, not by the file's segments.
    std::vector<SpiceInt> searchedBases;
    SpiceInt loaded = 0;
    if (kind == DafKind::Ck)
        cklpf_c(file, &loaded);
    if (kind == DafKind::Pck)
        pcklof_c(file, &loaded);
    if (failed_c())
        return takeFailure();
    std::vector<Link> links;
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
        const bool ownReader = kind != DafKind::Pck || s.type(kind) == 2;
        if (stride > 0 && !ownReader)
            epochs.resize(size_t(s.number - 1) % stride == 0 ? 2 : 0);
        char base[33] = {};
        if (why.empty() && kind == DafKind::Pck)
            why = pckBaseProblem(s, base);
        // The frame is named once for each search: each change to the pool
        // makes the toolkit look its frames up again.
        const bool searchBase = why.empty() && ownReader && kind == DafKind::Pck &&
                                std::find(searchedBases.begin(), searchedBases.end(), s.ic[1]) == searchedBases.end();
        if (why.empty() && kind == DafKind::Pck && ((!ownReader && !epochs.empty()) || searchBase))
            namePckFrame(s);
        if (searchBase) {
            searchedBases.push_back(s.ic[1]);
            why = evaluatePckSearched(s, base, s.dc[0]);
        }
        for (size_t i = 0; why.empty() && i < epochs.size(); ++i) {
            why = kind == DafKind::Spk  ? evaluateSpk(handle, s, epochs[i])
                  : kind == DafKind::Ck ? evaluateCk(handle, s, epochs[i])
                  : ownReader           ? evaluatePckSegment(handle, s, epochs[i])
                                        : evaluatePckSearched(s, base, epochs[i]);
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
    if (failure.empty() && kind == DafKind::Spk) {
        failure = checkCentres(links, [&](auto keep, std::vector<Span>* spans) {
            return forEachSummary(handle, words, [&](const SpiceDouble* summary) {
                SpiceDouble dc[2] = {};
                SpiceInt ic[6] = {};
                dafus_c(summary, 2, 6, dc, ic);
                const long link = keep(Link(ic[0], ic[1]));
                if (link >= 0)
                    spans->push_back({size_t(link), dc[0], dc[1]});
                return std::string();
            });
        });
    }
    if (failure.empty() && kind == DafKind::Spk) {
        // The application lists the file's bodies once per file, in a list
        // of the room it keeps, and when they do not fit takes them from the
        // summaries instead. Made the same way here: a list with room for
        // every body would cost the square of their number when the file
        // gives them in falling order (each new one shifts the rest).
        Cell<SpiceInt> ids(SPICE_INT, idRoom);
        spkobj_c(file, &ids.cell);
        if (failed_c()) {
            const std::string message = shortMessage();
            failure = takeFailure();
            dafcls_c(handle); // a failed spkobj_c leaves its own opening behind
            if (message == "SPICE(SETEXCESS)" || message == "SPICE(CELLTOOSMALL)")
                failure.clear();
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
