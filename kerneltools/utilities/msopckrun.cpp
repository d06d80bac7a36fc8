/*
 * Builds a type-3 CK from a file of UTC times and quaternions, as a setup file describes it.
 * makeKernel checks the setup keys and loads the leapseconds, clock and frames kernels.
 * readAttitudes reads the quaternions and scales them to unit length. Each time then becomes a
 * spacecraft-clock tick, each tick must follow the one before, and madeUpRates derives the angular
 * rates. The segment is written as one interpolation interval at a PendingKernel's temporary path,
 * compared with the prediction of writtenSegment and then published.
 */
#include "msopckrun.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "datarules.h"
#include "spicetoolkit.h"
#include "utilitysupport.h"

namespace kernelutilities {

namespace {

// The records go to the toolkit as its arrays of 4 and 3 doubles.
static_assert(sizeof(std::array<SpiceDouble, 4>) == 4 * sizeof(SpiceDouble), "quaternions must be packed");
static_assert(sizeof(std::array<SpiceDouble, 3>) == 3 * sizeof(SpiceDouble), "rates must be packed");

// Parallel arrays with one entry per kept record; dropped alone lists the records left out.
struct Attitudes
{
    std::vector<SpiceDouble> ets;
    std::vector<std::array<SpiceDouble, 4>> quaternions;
    std::vector<std::size_t> dropped; // line numbers of quaternions off the unit norm
    std::vector<std::string> times;   // each record's time as written, and its line
    std::vector<std::size_t> lines;
};

// Each non-blank line must hold a UTC time and four components. With normError given, a record
// whose norm is off 1 by more than it is left out; every kept quaternion is scaled to unit length.
Attitudes readAttitudes(const std::string& path, std::optional<double> normError)
{
    const std::vector<std::string> lines = readLines(path, "input data file");
    Attitudes result;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> fields = splitBlanks(lines[i]);
        if (fields.empty())
            continue;
        const std::string where = "line " + std::to_string(i + 1) + " of '" + path + "'";
        if (fields.size() != 5)
            throw UtilityError(where + ": " + std::to_string(fields.size())
                               + " fields where a UTC time and the four quaternion components belong: '" + lines[i]
                               + "'");
        SpiceDouble et = 0.0;
        str2et_c(fields[0].c_str(), &et);
        if (failed_c())
            throw UtilityError(where + ": the time '" + fields[0] + "' cannot be read: " + takeToolkitMessage());
        std::array<SpiceDouble, 4> q{};
        for (std::size_t k = 0; k < 4; ++k)
            if (const std::string fault = numberFault(fields[k + 1], &q[k]); !fault.empty())
                throw UtilityError(where + ": '" + fields[k + 1] + "' " + fault + ": '" + lines[i] + "'");
        // Scaled by the largest component first, so that tiny components do
        // not underflow to a zero norm (nor large ones overflow).
        double largest = 0.0;
        for (SpiceDouble component : q)
            largest = std::max(largest, std::fabs(component));
        double sum = 0.0;
        for (SpiceDouble component : q)
            sum += largest > 0.0 ? (component / largest) * (component / largest) : 0.0;
        const double scaledNorm = std::sqrt(sum);
        // For example, (2, 0, 0, 0) gives largest 2 and sum 1, so the norm is 2 and the kept
        // quaternion is (1, 0, 0, 0).
        const double norm = largest * scaledNorm;
        // This test comes before the zero test, so under a tolerance below 1 a zero quaternion is
        // left out rather than refused.
        if (normError && std::fabs(norm - 1.0) > *normError) {
            result.dropped.push_back(i + 1);
            continue;
        }
        if (largest == 0.0)
            throw UtilityError(where + ": the quaternion is zero and gives no rotation");
        for (SpiceDouble& component : q)
            component = component / largest / scaledNorm;
        // A record left out for its norm never reaches the time-order check.
        requireLater(result.ets, et, where);
        result.ets.push_back(et);
        result.quaternions.push_back(q);
        result.times.push_back(fields[0]);
        result.lines.push_back(i + 1);
    }
    return result;
}

// The angular velocity that turns the attitude of one record into the next
// at a constant rate, in the base frame (as a CK stores it): the C-matrices
// take base vectors to the instrument frame, so the instrument's axes seen in
// the base frame turn by C1^T C0.
std::array<SpiceDouble, 3> rateBetween(const std::array<SpiceDouble, 4>& q0, const std::array<SpiceDouble, 4>& q1,
                                       double seconds)
{
    SpiceDouble c0[3][3];
    SpiceDouble c1[3][3];
    SpiceDouble turn[3][3];
    q2m_c(q0.data(), c0);
    q2m_c(q1.data(), c1);
    // mtxm_c multiplies the transpose of c1 by c0. raxisa_c returns an angle between 0 and pi, so
    // the rate, in radians per second, is that of the shorter turn.
    mtxm_c(c1, c0, turn);
    SpiceDouble axis[3] = {};
    SpiceDouble angle = 0.0;
    raxisa_c(turn, axis, &angle);
    return {axis[0] * angle / seconds, axis[1] * angle / seconds, axis[2] * angle / seconds};
}

// 'MAKE UP/NO AVERAGING': each record takes the rate of the interval that
// starts at it, the last record that of the interval that ends at it.
std::vector<std::array<SpiceDouble, 3>> madeUpRates(const Attitudes& data)
{
    const std::size_t n = data.ets.size();
    // A lone record keeps this zero rate.
    std::vector<std::array<SpiceDouble, 3>> rates(n, std::array<SpiceDouble, 3>{0.0, 0.0, 0.0});
    for (std::size_t i = 0; i + 1 < n; ++i)
        rates[i] = rateBetween(data.quaternions[i], data.quaternions[i + 1], data.ets[i + 1] - data.ets[i]);
    if (n > 1)
        rates[n - 1] = rates[n - 2];
    // One check after all the conversions reports any toolkit error they left.
    checkToolkit("making up the angular rates");
    return rates;
}

// The segment ckw03_c writes with rates and one interpolation interval: each
// record's quaternion and rate, the ticks, every hundredth tick as a
// directory, the interval's start, the number of intervals and of records.
KernelSegment writtenSegment(const Attitudes& data, const std::vector<SpiceDouble>& ticks,
                             const std::vector<std::array<SpiceDouble, 3>>& avs, SpiceInt instrument,
                             const std::string& frame)
{
    SpiceInt frameCode = 0;
    namfrm_c(frame.c_str(), &frameCode);
    KernelSegment segment;
    segment.times = {ticks.front(), ticks.back()};
    // Type 3 with the angular-velocity flag set, as ckw03_c is called below. For 250 records the
    // data holds 7 doubles per record, then 250 ticks, ticks[99] and ticks[199], the first tick, 1
    // and 250.
    segment.integers = {instrument, frameCode, 3, SPICETRUE};
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        segment.data.insert(segment.data.end(), data.quaternions[i].begin(), data.quaternions[i].end());
        segment.data.insert(segment.data.end(), avs[i].begin(), avs[i].end());
    }
    segment.data.insert(segment.data.end(), ticks.begin(), ticks.end());
    for (std::size_t i = 100; i < ticks.size(); i += 100)
        segment.data.push_back(ticks[i - 1]);
    segment.data.push_back(ticks.front());
    segment.data.push_back(1.0);
    segment.data.push_back(static_cast<double>(ticks.size()));
    return segment;
}

void makeKernel(const std::vector<std::string>& arguments, std::ostream& out)
{
    // The setup, the input and the output come only by position.
    if (arguments.size() != 3)
        throw UtilityError("usage: msopck SETUP INPUT OUTPUT");
    const std::string& setup = arguments[0];
    const std::string& input = arguments[1];
    const std::string& output = arguments[2];
    const SetupKeys keys(setup);

    keys.requireValue("INPUT_DATA_TYPE", "SPICE QUATERNIONS");
    keys.requireValue("INPUT_TIME_TYPE", "UTC");
    keys.requireValue("CK_TYPE", 3);
    keys.requireValue("ANGULAR_RATE_PRESENT", "MAKE UP/NO AVERAGING");
    keys.refuse({"MAXIMUM_VALID_INTERVAL", "OFFSET_ROTATION_ANGLES", "OFFSET_ROTATION_AXES", "DOWN_SAMPLE_TOLERANCE",
                 "ANGULAR_RATE_THRESHOLD", "TIME_CORRECTION"});
    const std::optional<double> normError = keys.number("QUATERNION_NORM_ERROR");
    // The negated test also refuses a NaN.
    if (normError && !(*normError >= 0.0))
        throw UtilityError("QUATERNION_NORM_ERROR must be 0 or more");

    keys.loadKernel("LSK_FILE_NAME", "the times need a leapseconds kernel");
    // The path is kept to name the clock kernel in conversion messages.
    const std::string sclk = keys.loadKernel("SCLK_FILE_NAME", "a CK is tagged in spacecraft clock ticks");
    keys.loadKernel("FRAMES_FILE_NAME", nullptr);

    const SpiceInt instrument = static_cast<SpiceInt>(keys.requiredInteger("INSTRUMENT_ID"));
    // For example, instrument -82001 gives spacecraft -82.
    const SpiceInt spacecraft = instrument / 1000; // C truncates toward zero, as the convention wants
    const std::string frame = keys.frame("REFERENCE_FRAME_NAME", "FRAMES_FILE_NAME");
    const std::string producer = keys.text("PRODUCER_ID").value_or("");

    const Attitudes data = readAttitudes(input, normError);
    if (data.ets.empty())
        throw UtilityError("the input data file '" + input + "' holds no usable records");
    std::vector<SpiceDouble> ticks;
    for (std::size_t i = 0; i < data.ets.size(); ++i) {
        // Named as written: the toolkit formats no time while its error is pending.
        const std::string where = "the time '" + data.times[i] + "' on line " + std::to_string(data.lines[i])
                                  + " of '" + input + "'";
        SpiceDouble tick = 0.0;
        sce2c_c(spacecraft, data.ets[i], &tick);
        checkToolkit(where + " cannot be put in the clock of spacecraft " + std::to_string(spacecraft)
                     + " (SCLK_FILE_NAME '" + sclk + "')");
        // A time whose tick does not follow the previous one is refused, so two times on one tick
        // stop the program.
        if (!followsOnTheClock(ticks, tick))
            throw UtilityError(where + " and the time '" + data.times[i - 1] + "' on line "
                               + std::to_string(data.lines[i - 1]) + " fall on the same tick of the clock of "
                               "spacecraft " + std::to_string(spacecraft) + "; a CK needs one record a tick");
        ticks.push_back(tick);
    }
    // Rates come from the seconds between epochs, not from the ticks.
    const std::vector<std::array<SpiceDouble, 3>> avs = madeUpRates(data);

    PendingKernel kernel(output);
    SpiceInt handle = -1;
    ckopn_c(kernel.temporaryPath().c_str(), "CK made by msopck", 2000, &handle);
    kernel.check("the output file '" + output + "' cannot be made");
    kernel.setHandle(handle);
    addComments(handle, {"Made by the QUILLNOVA2 msopck.", "PRODUCER_ID: " + producer, "Setup file: " + setup,
                         "Input data file: " + input,
                         "Instrument " + std::to_string(instrument) + " relative to " + frame
                             + ", type 3, angular rates made up from the quaternions, not averaged"});
    kernel.check("the comments of the CK file cannot be written");
    const std::string segment = "QUATERNIONS " + std::to_string(instrument);
    // A single interval starting at the first tick, so the CK interpolates across every gap
    // between records.
    const SpiceDouble starts[1] = {ticks.front()};
    ckw03_c(handle, ticks.front(), ticks.back(), instrument, frame.c_str(), SPICETRUE, segment.c_str(),
            static_cast<SpiceInt>(ticks.size()), ticks.data(),
            reinterpret_cast<const SpiceDouble(*)[4]>(data.quaternions.data()),
            reinterpret_cast<const SpiceDouble(*)[3]>(avs.data()), 1, starts);
    kernel.check("the CK segment cannot be written");
    ckcls_c(handle);
    kernel.check("the CK file cannot be closed");
    kernel.closed();
    kernel.verify(writtenSegment(data, ticks, avs, instrument, frame));
    kernel.publish();

    SpiceChar name[64] = {};
    SpiceBoolean found = SPICEFALSE;
    // The report names the instrument only when the toolkit knows its code.
    bodc2n_c(instrument, sizeof name, name, &found);
    out << "msopck: wrote the CK file " << output << "\n"
        << "  instrument: " << instrument << (found ? " (" + std::string(name) + ")" : std::string())
        << " relative to " << frame << "\n"
        << "  segment:    type 3, linear interpolation, one interval\n"
        << "  records:    " << ticks.size() << " from " << input << " (quaternions scaled to unit length)\n"
        << "  rates:      made up from the quaternions, not averaged: each record turns at the rate that brings it "
           "to the next, the last at the rate of the step before\n";
    if (!data.dropped.empty()) {
        out << "  left out:   " << data.dropped.size() << " record(s) whose quaternion norm differs from 1 by more "
            << "than QUATERNION_NORM_ERROR, on line(s)";
        for (std::size_t line : data.dropped)
            out << " " << line;
        out << "\n";
    }
    out << "  coverage:   " << utcText(data.ets.front()) << " to " << utcText(data.ets.back()) << "\n";
}

} // namespace

int runMsopck(const std::vector<std::string>& arguments, std::ostream& out)
{
    return runUtility("msopck", out, [&] { makeKernel(arguments, out); });
}

} // namespace kernelutilities
