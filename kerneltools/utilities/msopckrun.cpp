#include "msopckrun.h"

#include <array>
#include <cmath>

#include "spicetoolkit.h"
#include "utilitysupport.h"

namespace kernelutilities {

namespace {

struct Attitudes
{
    std::vector<SpiceDouble> ets;
    std::vector<std::array<SpiceDouble, 4>> quaternions;
    std::vector<std::size_t> dropped; // line numbers of quaternions off the unit norm
};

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
            if (!readNumber(fields[k + 1], &q[k]))
                throw UtilityError(where + ": '" + fields[k + 1] + "' is no finite number: '" + lines[i] + "'");
        const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        if (normError && std::fabs(norm - 1.0) > *normError) {
            result.dropped.push_back(i + 1);
            continue;
        }
        if (norm == 0.0)
            throw UtilityError(where + ": the quaternion is zero and gives no rotation");
        for (SpiceDouble& component : q)
            component /= norm;
        if (!result.ets.empty() && et <= result.ets.back())
            throw UtilityError(where + (et == result.ets.back() ? ": the time repeats the one before"
                                                                : ": the time lies before the one before")
                               + "; records must be in increasing time order");
        result.ets.push_back(et);
        result.quaternions.push_back(q);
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
    std::vector<std::array<SpiceDouble, 3>> rates(n, std::array<SpiceDouble, 3>{0.0, 0.0, 0.0});
    for (std::size_t i = 0; i + 1 < n; ++i)
        rates[i] = rateBetween(data.quaternions[i], data.quaternions[i + 1], data.ets[i + 1] - data.ets[i]);
    if (n > 1)
        rates[n - 1] = rates[n - 2];
    checkToolkit("making up the angular rates");
    return rates;
}

void makeKernel(const std::vector<std::string>& arguments, std::ostream& out)
{
    if (arguments.size() != 3)
        throw UtilityError("usage: msopck SETUP INPUT OUTPUT");
    const std::string& setup = arguments[0];
    const std::string& input = arguments[1];
    const std::string& output = arguments[2];
    const SetupKeys keys(setup);

    const std::string dataType = keys.requiredText("INPUT_DATA_TYPE");
    if (keyword(dataType) != "SPICE QUATERNIONS")
        throw UtilityError(unsupported("INPUT_DATA_TYPE", dataType, "'SPICE QUATERNIONS'"));
    const std::string timeType = keys.requiredText("INPUT_TIME_TYPE");
    if (keyword(timeType) != "UTC")
        throw UtilityError(unsupported("INPUT_TIME_TYPE", timeType, "'UTC'"));
    const long ckType = keys.requiredInteger("CK_TYPE");
    if (ckType != 3)
        throw UtilityError(unsupported("CK_TYPE", std::to_string(ckType), "3"));
    const std::string rates = keys.requiredText("ANGULAR_RATE_PRESENT");
    if (keyword(rates) != "MAKE UP/NO AVERAGING")
        throw UtilityError(unsupported("ANGULAR_RATE_PRESENT", rates, "'MAKE UP/NO AVERAGING'"));
    keys.refuse({"MAXIMUM_VALID_INTERVAL", "OFFSET_ROTATION_ANGLES", "OFFSET_ROTATION_AXES", "DOWN_SAMPLE_TOLERANCE",
                 "ANGULAR_RATE_THRESHOLD", "TIME_CORRECTION", "SPLIT_INTERVALS"});
    const std::optional<double> normError = keys.number("QUATERNION_NORM_ERROR");
    if (normError && !(*normError >= 0.0))
        throw UtilityError("QUATERNION_NORM_ERROR must be 0 or more");

    const std::optional<std::string> lsk = keys.inputFile("LSK_FILE_NAME");
    if (!lsk)
        throw UtilityError("LSK_FILE_NAME is missing or empty in the setup file; the times need a leapseconds kernel");
    furnsh_c(lsk->c_str());
    checkToolkit("LSK_FILE_NAME '" + *lsk + "' cannot be loaded");
    const std::optional<std::string> sclk = keys.inputFile("SCLK_FILE_NAME");
    if (!sclk)
        throw UtilityError("SCLK_FILE_NAME is missing or empty in the setup file; a CK is tagged in spacecraft clock "
                           "ticks");
    furnsh_c(sclk->c_str());
    checkToolkit("SCLK_FILE_NAME '" + *sclk + "' cannot be loaded");
    if (const std::optional<std::string> fk = keys.inputFile("FRAMES_FILE_NAME")) {
        furnsh_c(fk->c_str());
        checkToolkit("FRAMES_FILE_NAME '" + *fk + "' cannot be loaded");
    }

    const SpiceInt instrument = static_cast<SpiceInt>(keys.requiredInteger("INSTRUMENT_ID"));
    const SpiceInt spacecraft = instrument / 1000; // C truncates toward zero, as the convention wants
    const std::string frame = keys.requiredText("REFERENCE_FRAME_NAME");
    SpiceInt frameCode = 0;
    namfrm_c(frame.c_str(), &frameCode);
    checkToolkit("REFERENCE_FRAME_NAME '" + frame + "'");
    if (frameCode == 0)
        throw UtilityError("REFERENCE_FRAME_NAME = '" + frame + "' is no frame the toolkit knows (a frames kernel "
                           "named by FRAMES_FILE_NAME may define it)");
    const std::string producer = keys.text("PRODUCER_ID").value_or("");

    const Attitudes data = readAttitudes(input, normError);
    if (data.ets.empty())
        throw UtilityError("the input data file '" + input + "' holds no usable records");
    std::vector<SpiceDouble> ticks;
    for (SpiceDouble et : data.ets) {
        SpiceDouble tick = 0.0;
        sce2c_c(spacecraft, et, &tick);
        checkToolkit("the time " + utcText(et) + " cannot be put in the clock of spacecraft "
                     + std::to_string(spacecraft) + " (SCLK_FILE_NAME '" + *sclk + "')");
        if (!ticks.empty() && tick <= ticks.back())
            throw UtilityError("the times " + utcText(et) + " and the one before fall on the same clock tick");
        ticks.push_back(tick);
    }
    const std::vector<std::array<SpiceDouble, 3>> avs = madeUpRates(data);

    PendingKernel kernel(output);
    SpiceInt handle = -1;
    ckopn_c(kernel.temporaryPath().c_str(), "CK made by msopck", 2000, &handle);
    checkToolkit("the output file '" + output + "' cannot be made");
    kernel.setHandle(handle);
    addComments(handle, {"Made by the QUILLNOVA2 msopck.", "PRODUCER_ID: " + producer, "Setup file: " + setup,
                         "Input data file: " + input,
                         "Instrument " + std::to_string(instrument) + " relative to " + frame
                             + ", type 3, angular rates made up from the quaternions, not averaged"});
    checkToolkit("writing the comments");
    const std::string segment = "QUATERNIONS " + std::to_string(instrument);
    const SpiceDouble starts[1] = {ticks.front()};
    ckw03_c(handle, ticks.front(), ticks.back(), instrument, frame.c_str(), SPICETRUE, segment.c_str(),
            static_cast<SpiceInt>(ticks.size()), ticks.data(),
            reinterpret_cast<const SpiceDouble(*)[4]>(data.quaternions.data()),
            reinterpret_cast<const SpiceDouble(*)[3]>(avs.data()), 1, starts);
    checkToolkit("the CK segment cannot be written");
    ckcls_c(handle);
    checkToolkit("the CK file cannot be closed");
    kernel.closed();
    kernel.publish();

    SpiceChar name[64] = {};
    SpiceBoolean found = SPICEFALSE;
    bodc2n_c(instrument, sizeof name, name, &found);
    out << "msopck: wrote the CK file " << output << "\n"
        << "  instrument: " << instrument << (found ? " (" + std::string(name) + ")" : std::string())
        << " relative to " << frame << "\n"
        << "  segment:    type 3, linear interpolation, one interval, angular rates made up from the quaternions "
           "(not averaged)\n"
        << "  records:    " << ticks.size() << " from " << input << "\n";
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
    useReturnAction();
    try {
        makeKernel(arguments, out);
    } catch (const UtilityError& error) {
        out << "msopck: " << error.what() << "\nmsopck: no kernel was written\n";
        out.flush();
        return 1;
    } catch (const std::exception& error) {
        out << "msopck: failed: " << error.what() << "\nmsopck: no kernel was written\n";
        out.flush();
        return 1;
    }
    out.flush();
    return 0;
}

} // namespace kernelutilities
