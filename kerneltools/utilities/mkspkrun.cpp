/*
 * Builds a type-9 SPK from a text file of states, as a setup file describes it. runMkspk parses
 * the command line and passes it to makeKernel. makeKernel checks the setup keys, loads the
 * kernels they name, resolves the object and centre, and reads the record layout. It then reads
 * and checks every state before any file is opened. The kernel is written at a PendingKernel's
 * temporary path, with a check after each toolkit step, and is compared with the segment
 * writtenSegment predicts before it is published. Names, frames and epochs are translated through
 * the kernels loaded into the toolkit, so those kernels are loaded first.
 */
#include "mkspkrun.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <sstream>

#include "datarules.h"
#include "spicetoolkit.h"
#include "utilitysupport.h"

namespace kernelutilities {

namespace {

// The file names given on the command line; an empty one means not given, and makeKernel then
// falls back to the setup's keys.
struct Arguments
{
    std::string setup;
    std::string input;
    std::string output;
};

const char* usage = "usage: mkspk -setup SETUP [INPUT]  or  mkspk -setup SETUP [-input INPUT] [-output OUTPUT]";

// Options may come in any order, and a later -setup, -input or -output replaces an earlier one. A
// single bare argument is taken as the input only while no input is set, so a bare name after
// -input is refused, while a -input after a bare name replaces it.
Arguments parseArguments(const std::vector<std::string>& arguments)
{
    Arguments parsed;
    bool bareInput = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        // The value check comes before any ++i, so arguments[++i] below never reads past the end.
        if ((argument == "-setup" || argument == "-input" || argument == "-output") && !hasValue)
            throw UtilityError(argument + " needs a file name; " + usage);
        if (argument == "-setup")
            parsed.setup = arguments[++i];
        else if (argument == "-input")
            parsed.input = arguments[++i];
        else if (argument == "-output")
            parsed.output = arguments[++i];
        else if (argument == "-append")
            throw UtilityError("-append is not supported: this mkspk writes new kernels only");
        else if (!argument.empty() && argument[0] == '-')
            throw UtilityError("unknown option " + argument + "; " + usage);
        else if (!bareInput && parsed.input.empty()) {
            parsed.input = argument;
            bareInput = true;
        } else
            throw UtilityError("unexpected argument '" + argument + "'; " + usage);
    }
    if (parsed.setup.empty())
        throw UtilityError(std::string("no setup file given; ") + usage);
    return parsed;
}

// The body's toolkit id and the label printed in the report and the comments, as "name (id)".
struct Body
{
    SpiceInt id = 0;
    std::string label;
};

// The id key wins when both are given, as in NAIF's mkspk; a name the toolkit
// maps to another body is refused rather than written beside the wrong id.
Body body(const SetupKeys& keys, const char* idKey, const char* nameKey)
{
    const std::optional<long> id = keys.integer(idKey);
    const std::optional<std::string> name = keys.text(nameKey);
    // A name that keyword leaves empty counts as no name at all.
    const bool hasName = name && !keyword(*name).empty();
    SpiceInt nameId = 0;
    SpiceBoolean found = SPICEFALSE;
    if (hasName) {
        // The name is translated even when an id is given, so that an id and a name that disagree
        // can be refused.
        bodn2c_c(name->c_str(), &nameId, &found);
        checkToolkit(std::string("translating ") + nameKey);
    }
    Body result;
    if (id) {
        result.id = static_cast<SpiceInt>(*id);
        // A name the toolkit does not know is let through beside an id; only a known name that
        // maps to another id is refused.
        if (hasName && found && nameId != result.id)
            throw UtilityError(std::string(idKey) + " = " + std::to_string(*id) + " and " + nameKey + " = '" + *name
                               + "' (id " + std::to_string(nameId) + ") name different bodies");
    } else if (hasName) {
        if (!found)
            throw UtilityError(std::string(nameKey) + " = '" + *name + "' is no body the toolkit knows, and "
                               + idKey + " is not set");
        result.id = nameId;
    } else {
        throw UtilityError(std::string("neither ") + idKey + " nor " + nameKey + " is set in the setup file");
    }
    // The label prefers the toolkit's own name for the id, then the name as given, then the word
    // "body"; bodc2n_c fits its name into this 64-character buffer.
    SpiceChar known[64] = {};
    bodc2n_c(result.id, sizeof known, known, &found);
    result.label = (found ? std::string(known) : hasName ? *name : std::string("body")) + " ("
                   + std::to_string(result.id) + ")";
    return result;
}

// Negative, so neither collides with the state indices 0..5 that a field can also hold.
enum Component { Epoch = -1, Skip = -2 };

// How a record is laid out in the data file.
struct Layout
{
    std::vector<int> fields; // per field: Epoch, Skip or the state index 0..5
    char delimiter = ' ';    // ' ' stands for runs of blanks and tabs
    long linesPerRecord = 1;
    long ignoredLines = 0;
    std::string timeWrapper;
    double kmPerUnit = 1.0;
};

// Turns the layout keys into a Layout, refusing any value that readStates could not act on.
Layout layout(const SetupKeys& keys)
{
    Layout result;
    const std::string order = keyword(keys.requiredText("DATA_ORDER"));
    const char* names[6] = {"X", "Y", "Z", "VX", "VY", "VZ"};
    // Indexed by field + 1: slot 0 counts EPOCH and slots 1 to 6 count X to VZ. SKIP is never
    // counted, so it may appear any number of times.
    int seen[8] = {};
    std::istringstream words(order);
    std::string word;
    while (words >> word) {
        int field = Skip;
        if (word == "EPOCH")
            field = Epoch;
        else if (word != "SKIP") {
            int index = 0;
            while (index < 6 && word != names[index])
                ++index;
            if (index == 6)
                throw UtilityError(unsupported("DATA_ORDER", order, "EPOCH, X, Y, Z, VX, VY, VZ and SKIP for STATES"));
            field = index;
        }
        // The post-increment makes the second sighting nonzero, so "EPOCH X X ..." fails on its
        // second X.
        if (field != Skip && seen[field + 1]++)
            throw UtilityError("DATA_ORDER names " + word + " twice");
        result.fields.push_back(field);
    }
    // All seven slots must be seen, so every Layout holds exactly one Epoch field; readStates
    // relies on this when it searches for it.
    for (int i = 0; i < 7; ++i)
        if (!seen[i])
            throw UtilityError("DATA_ORDER = '" + order + "' lacks " + (i == 0 ? std::string("EPOCH") : names[i - 1])
                               + "; STATES need the epoch and all six components");

    const std::optional<std::string> given = keys.text("DATA_DELIMITER");
    if (!given)
        throw UtilityError("DATA_DELIMITER is missing from the setup file");
    const std::string delimiter = *given;
    const std::string delimiterWord = keyword(delimiter);
    // A delimiter that keyword leaves empty selects splitting on runs of blanks; otherwise only
    // these one-character delimiters are accepted.
    if (delimiterWord.empty())
        result.delimiter = ' ';
    else if (delimiterWord == "TAB")
        result.delimiter = '\t';
    else if (delimiterWord == "," || delimiterWord == ";" || delimiterWord == "|")
        result.delimiter = delimiterWord[0];
    else
        throw UtilityError(unsupported("DATA_DELIMITER", delimiter, "' ', ',', ';', '|' and 'TAB'"));

    // Each count has a default when its key is absent: one line a record, no lines skipped.
    result.linesPerRecord = keys.integer("LINES_PER_RECORD").value_or(1);
    if (result.linesPerRecord < 1)
        throw UtilityError("LINES_PER_RECORD must be 1 or more, not " + std::to_string(result.linesPerRecord));
    result.ignoredLines = keys.integer("IGNORE_FIRST_LINE").value_or(0);
    if (result.ignoredLines < 0)
        throw UtilityError("IGNORE_FIRST_LINE must be 0 or more, not " + std::to_string(result.ignoredLines));

    if (const std::optional<std::string> wrapper = keys.text("TIME_WRAPPER")) {
        // readStates puts the epoch in place of the first '#', so a wrapper needs one.
        if (wrapper->find('#') == std::string::npos)
            throw UtilityError("TIME_WRAPPER = '" + *wrapper + "' holds no '#' for the epoch");
        result.timeWrapper = *wrapper;
    }

    // Each item has the form "NAME=VALUE". An item without '=' gets an empty value, which both
    // branches below refuse.
    for (const std::string& unit : keys.texts("INPUT_DATA_UNITS")) {
        const std::string item = keyword(unit);
        const std::size_t equals = item.find('=');
        const std::string name = keyword(item.substr(0, equals));
        const std::string value = equals == std::string::npos ? std::string() : keyword(item.substr(equals + 1));
        if (name == "ANGLES") {
            if (value != "DEGREES" && value != "RADIANS")
                throw UtilityError(unsupported("INPUT_DATA_UNITS", unit, "ANGLES=DEGREES or ANGLES=RADIANS"));
        } else if (name == "DISTANCES") {
            SpiceDouble factor = 0.0;
            // factor becomes km per input unit, for example 0.001 for METERS; positions and
            // velocities alike are multiplied by it. An unknown unit leaves a toolkit message
            // behind, which is what the test below reads.
            convrt_c(1.0, value.c_str(), "KM", &factor);
            if (!takeToolkitMessage().empty() || value.empty())
                throw UtilityError(
                    unsupported("INPUT_DATA_UNITS", unit, "a distance unit the toolkit's convrt_c knows"));
            result.kmPerUnit = factor;
        } else {
            throw UtilityError(unsupported("INPUT_DATA_UNITS", unit, "ANGLES=... and DISTANCES=..."));
        }
    }
    return result;
}

// The states go to the toolkit as its array of 6 doubles a state.
static_assert(sizeof(std::array<SpiceDouble, 6>) == 6 * sizeof(SpiceDouble), "states must be packed");

// Parallel arrays with one entry per record, in file order. Each holds the epoch, the state in km
// and km/s, and the 1-based line the record began on, which the messages cite.
struct States
{
    std::vector<SpiceDouble> epochs;
    std::vector<std::array<SpiceDouble, 6>> states;
    bool blankEpochs = false; // some epoch held blanks and took the surplus fields
    std::vector<std::size_t> lines; // the first line of each record
};

// Refuses states so large that the kernel's Lagrange interpolation would
// overflow, so the kernel would read back as infinite or NaN.
void requireInterpolableStates(const States& data, long degree, const std::string& path)
{
    // The window holds record indexes, which data.lines turns back into file line numbers for the
    // message.
    if (const std::optional<OverflowWindow> window = interpolationOverflow(data.epochs, data.states, degree)) {
        std::ostringstream value;
        value << window->biggest;
        throw UtilityError("line " + std::to_string(data.lines[window->biggestAt]) + " of '" + path + "': a state of "
                           + value.str() + " km (or km/s) is too large for the kernel's interpolation between "
                           "the records of lines " + std::to_string(data.lines[window->first]) + " to "
                           + std::to_string(data.lines[window->last]) + ", which would overflow; the kernel would read "
                           "back as infinite");
    }
}

// With the blank delimiter, runs of blanks split fields. Otherwise the record is cut at each
// delimiter, and each piece has its blank runs collapsed to single spaces and its ends trimmed, so
// "1, 2 ,a  b" with ',' gives "1", "2" and "a b". Two delimiters in a row give an empty field.
std::vector<std::string> splitRecord(const std::string& record, char delimiter)
{
    if (delimiter == ' ')
        return splitBlanks(record);
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        // Once no delimiter remains, end is npos and substr takes the rest, so the last field is
        // pushed before the loop stops.
        const std::size_t end = record.find(delimiter, start);
        const std::vector<std::string> inner = splitBlanks(record.substr(start, end - start));
        std::string field;
        for (const std::string& piece : inner)
            field += (field.empty() ? "" : " ") + piece;
        fields.push_back(field);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return fields;
}

// Skips the first ignoredLines lines, then gathers each record from linesPerRecord non-blank lines
// and turns it into an epoch and a state in km and km/s.
States readStates(const std::string& path, const Layout& layout)
{
    const std::vector<std::string> lines = readLines(path, "input data file");
    States result;
    // Clamped so that skipping more lines than the file holds leaves nothing to read, which ends
    // in "holds no states".
    std::size_t index = static_cast<std::size_t>(std::min<long>(layout.ignoredLines, static_cast<long>(lines.size())));
    const std::size_t orderSize = layout.fields.size();
    while (true) {
        std::string record;
        std::size_t firstLine = 0;
        long taken = 0;
        while (taken < layout.linesPerRecord && index < lines.size()) {
            const std::string& line = lines[index++];
            // Blank lines are passed over and do not count toward a record's lines.
            if (splitBlanks(line).empty())
                continue;
            if (taken == 0)
                firstLine = index;
            // The lines of a record are joined with the delimiter, so a line break separates
            // fields like any other delimiter.
            record += (taken ? std::string(1, layout.delimiter) : std::string()) + line;
            ++taken;
        }
        // The loop ends only when no line is left for a new record; a record cut short by the end
        // of the file is refused below.
        if (taken == 0)
            break;
        const std::string where = "line " + std::to_string(firstLine) + " of '" + path + "'";
        if (taken < layout.linesPerRecord)
            throw UtilityError(where + ": the record ends with the file (LINES_PER_RECORD = "
                               + std::to_string(layout.linesPerRecord) + ")");
        std::vector<std::string> fields = splitRecord(record, layout.delimiter);
        std::string count;
        // An epoch written with blanks ("2005 Oct 13 00:00:00") takes the
        // surplus fields when blanks are the delimiter.
        if (layout.delimiter == ' ' && fields.size() > orderSize) {
            result.blankEpochs = true;
            count = " (the record holds " + std::to_string(fields.size()) + " fields for the "
                    + std::to_string(orderSize) + " of DATA_ORDER; an epoch written with blanks takes the surplus)";
            // The search always stops, because DATA_ORDER holds EPOCH. For example, "EPOCH X Y Z
            // VX VY VZ" with "2005 Oct 13 00:00:00 1 2 3 4 5 6" gives 10 fields for 7. The surplus
            // is 3, and the three fields after the epoch join it, leaving 7.
            std::size_t at = 0;
            while (layout.fields[at] != Epoch)
                ++at;
            const std::size_t surplus = fields.size() - orderSize;
            for (std::size_t k = 0; k < surplus; ++k)
                fields[at] += " " + fields[at + 1 + k];
            fields.erase(fields.begin() + static_cast<long>(at) + 1,
                         fields.begin() + static_cast<long>(at + 1 + surplus));
        }
        // Without the blank merge, as with other delimiters or too few fields, the field count
        // must equal DATA_ORDER's exactly.
        if (fields.size() != orderSize)
            throw UtilityError(where + ": " + std::to_string(fields.size()) + " fields where DATA_ORDER has "
                               + std::to_string(orderSize) + ": '" + record + "'");
        std::array<SpiceDouble, 6> state{};
        SpiceDouble et = 0.0;
        for (std::size_t f = 0; f < orderSize; ++f) {
            const int component = layout.fields[f];
            if (component == Skip)
                continue;
            if (component == Epoch) {
                std::string epoch = fields[f];
                if (!layout.timeWrapper.empty()) {
                    std::string wrapped = layout.timeWrapper;
                    // Only the first '#' is replaced, so "# TDB" becomes "2005 Oct 13 00:00:00
                    // TDB".
                    wrapped.replace(wrapped.find('#'), 1, epoch);
                    epoch = wrapped;
                }
                // This needs the leapseconds kernel that makeKernel loads first; failed_c reads
                // back any toolkit error the conversion left.
                str2et_c(epoch.c_str(), &et);
                if (failed_c())
                    throw UtilityError(where + ": the epoch '" + epoch + "' cannot be read: " + takeToolkitMessage());
                continue;
            }
            double value = 0.0;
            if (const std::string fault = numberFault(fields[f], &value); !fault.empty())
                throw UtilityError(where + ": '" + fields[f] + "' " + fault + ": '" + record + "'" + count);
            // The unit factor can carry a finite value past the largest double.
            const double scaled = value * layout.kmPerUnit;
            if (!std::isfinite(scaled))
                throw UtilityError(where + ": '" + fields[f] + "' in the INPUT_DATA_UNITS is too large for a kernel "
                                   "once turned into km (or km/s): '" + record + "'");
            state[static_cast<std::size_t>(component)] = scaled;
        }
        // The new epoch goes to requireLater, against those already kept, before the record is
        // stored in any of the parallel arrays.
        requireLater(result.epochs, et, where);
        result.epochs.push_back(et);
        result.states.push_back(state);
        result.lines.push_back(firstLine);
    }
    if (result.epochs.empty())
        throw UtilityError("the input data file '" + path + "' holds no states");
    return result;
}

// Only '/' is taken as a directory separator.
std::string fileName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The segment id when the setup gives none: the data file's name, in the
// printable ASCII of at most 40 characters the toolkit takes, each other
// character (a whole UTF-8 sequence) turned into '_'.
std::string defaultSegmentId(const std::string& input)
{
    const std::string name = fileName(input);
    std::string id;
    // The 40-character cap counts characters of id, and each replaced character or UTF-8 sequence
    // adds just one, so "café.dat" gives "caf_.dat".
    for (std::size_t i = 0; i < name.size() && id.size() < 40;) {
        const unsigned char c = static_cast<unsigned char>(name[i++]);
        if (c >= 32 && c <= 126) {
            id += static_cast<char>(c);
            continue;
        }
        id += '_';
        // A lead byte (0xC0 and up) takes the continuation bytes (10xxxxxx) after it into its one
        // '_'. A control character or stray continuation byte becomes an '_' of its own.
        while (c >= 0xC0 && i < name.size() && (static_cast<unsigned char>(name[i]) & 0xC0) == 0x80)
            ++i;
    }
    return id;
}

// The segment spkw09_c writes: the states, their epochs, every hundredth
// epoch as a directory, the degree and the number of states.
KernelSegment writtenSegment(const States& data, SpiceInt object, SpiceInt center, SpiceInt frame, long degree)
{
    // Follows the type-9 layout: 6n state doubles, n epochs, the directory, the degree and n. The
    // directory holds epochs[99], epochs[199] and so on while i stays below n, so 250 records give
    // two entries and 200 records give one.
    KernelSegment segment;
    segment.times = {data.epochs.front(), data.epochs.back()};
    // Here frame is the integer frame code, not the name.
    segment.integers = {object, center, frame, 9};
    for (const std::array<SpiceDouble, 6>& state : data.states)
        segment.data.insert(segment.data.end(), state.begin(), state.end());
    segment.data.insert(segment.data.end(), data.epochs.begin(), data.epochs.end());
    for (std::size_t i = 100; i < data.epochs.size(); i += 100)
        segment.data.push_back(data.epochs[i - 1]);
    segment.data.push_back(static_cast<double>(degree));
    segment.data.push_back(static_cast<double>(data.epochs.size()));
    return segment;
}

void makeKernel(const Arguments& arguments, std::ostream& out)
{
    const SetupKeys keys(arguments.setup);

    keys.requireValue("INPUT_DATA_TYPE", "STATES");
    keys.requireValue("OUTPUT_SPK_TYPE", 9);
    if (const std::optional<std::string> append = keys.text("APPEND_TO_OUTPUT"))
        if (keyword(*append) != "NO")
            throw UtilityError(unsupported("APPEND_TO_OUTPUT", *append, "'NO'; this mkspk writes new kernels only"));
    keys.refuse({"START_TIME", "STOP_TIME", "COMMENT_FILE", "EPOCH_STR_LENGTH"});

    // The degree is set against the number of states only after readStates has counted them.
    const std::optional<long> degree = keys.integer("POLYNOM_DEGREE");
    if (!degree)
        throw UtilityError("POLYNOM_DEGREE is missing from the setup file; a type-9 SPK needs it");

    // Loaded before any epoch or frame is read: readStates converts epochs with str2et_c, and the
    // frame check can depend on frames the definition file adds.
    keys.loadKernel("LEAPSECONDS_FILE", "the epochs need a leapseconds kernel");
    keys.loadKernel("FRAME_DEF_FILE", nullptr);

    const Body object = body(keys, "OBJECT_ID", "OBJECT_NAME");
    const Body center = body(keys, "CENTER_ID", "CENTER_NAME");
    // Ids are compared, so an object and a centre given one by id and one by name are caught too.
    if (object.id == center.id)
        throw UtilityError("the object and its centre are the same body " + object.label);
    const std::string frame = keys.frame("REF_FRAME_NAME", "FRAME_DEF_FILE");

    const Layout records = layout(keys);
    // A file named on the command line wins over INPUT_DATA_FILE, and likewise for
    // OUTPUT_SPK_FILE.
    const std::string input = !arguments.input.empty() ? arguments.input : keys.text("INPUT_DATA_FILE").value_or("");
    if (input.empty())
        throw UtilityError("no input data file: give one on the command line or set INPUT_DATA_FILE");
    const std::string output = !arguments.output.empty() ? arguments.output : keys.text("OUTPUT_SPK_FILE").value_or("");
    if (output.empty())
        throw UtilityError("no output file: give -output or set OUTPUT_SPK_FILE");

    const States data = readStates(input, records);
    // Degree d needs d + 1 states, so degree 7 needs 8. The test d < 1 comes first, so a negative
    // degree never reaches the cast to size_t.
    if (*degree < 1 || static_cast<std::size_t>(*degree) + 1 > data.epochs.size())
        throw UtilityError("POLYNOM_DEGREE = " + std::to_string(*degree) + " needs " + std::to_string(*degree + 1)
                           + " states or more (and a degree of 1 or more); the input data file holds "
                           + std::to_string(data.epochs.size()));
    // Every refusal so far comes before the output is opened.
    requireInterpolableStates(data, *degree, input);
    // value_or evaluates its argument first, so defaultSegmentId runs even when SEGMENT_ID is set.
    const std::string segment = keys.text("SEGMENT_ID").value_or(defaultSegmentId(input));
    const std::string producer = keys.text("PRODUCER_ID").value_or("");

    PendingKernel kernel(output);
    SpiceInt handle = -1;
    // Opened at the temporary path with room for 2000 comment characters; each kernel.check that
    // follows a toolkit call turns a pending toolkit error into a failure that names the step.
    spkopn_c(kernel.temporaryPath().c_str(), "SPK made by mkspk", 2000, &handle);
    kernel.check("the output file '" + output + "' cannot be made");
    kernel.setHandle(handle);
    addComments(handle, {"Made by the QUILLNOVA2 mkspk.", "PRODUCER_ID: " + producer, "Setup file: " + arguments.setup,
                         "Input data file: " + input, "Object: " + object.label + ", centre: " + center.label,
                         "Frame: " + frame + ", type 9, degree " + std::to_string(*degree)});
    kernel.check("the comments of the SPK file cannot be written");
    // The cast relies on the static_assert above: the vector of arrays lies in memory as n rows of
    // 6 doubles.
    spkw09_c(handle, object.id, center.id, frame.c_str(), data.epochs.front(), data.epochs.back(), segment.c_str(),
             static_cast<SpiceInt>(*degree), static_cast<SpiceInt>(data.epochs.size()),
             reinterpret_cast<const SpiceDouble(*)[6]>(data.states.data()), data.epochs.data());
    kernel.check("the SPK segment cannot be written");
    spkcls_c(handle);
    kernel.check("the SPK file cannot be closed");
    kernel.closed();
    SpiceInt frameCode = 0;
    // The frame's integer code is what the segment's descriptor holds, so the expected segment is
    // built with it.
    namfrm_c(frame.c_str(), &frameCode);
    // The file is published only after verify compares it with the segment built from the same
    // states.
    kernel.verify(writtenSegment(data, object.id, center.id, frameCode, *degree));
    kernel.publish();

    out << "mkspk: wrote the SPK file " << output << "\n"
        << "  object:   " << object.label << " relative to " << center.label << "\n"
        << "  frame:    " << frame << "\n"
        << "  segment:  '" << segment << "', type 9, Lagrange degree " << *degree << "\n"
        << "  records:  " << data.epochs.size() << " states from " << input << "\n"
        << "  coverage: " << utcText(data.epochs.front()) << " to " << utcText(data.epochs.back()) << "\n";
    // Explains to the reader why records with more fields than DATA_ORDER were accepted.
    if (data.blankEpochs)
        out << "  epochs:   written with blanks; with the blank delimiter each took the fields beyond the "
            << records.fields.size() << " of DATA_ORDER\n";
}

} // namespace

int runMkspk(const std::vector<std::string>& arguments, std::ostream& out)
{
    // Parsing runs inside the lambda, so a bad command line is reported through runUtility like
    // any other failure.
    return runUtility("mkspk", out, [&] { makeKernel(parseArguments(arguments), out); });
}

} // namespace kernelutilities
