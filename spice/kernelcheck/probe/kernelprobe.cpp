#include "kernelprobe.h"

#include "spicetoolkit.h"

#include <cstring>
#include <vector>

namespace kernelprobe {

namespace {

// Far more objects and windows than the application keeps: a file whose
// coverage outgrows the application's own cells is its business, not a
// damaged file, so overflowing these is not taken as a fault either.
constexpr SpiceInt idRoom = 10000;
constexpr SpiceInt windowRoom = 200000;
// Plates and vertices are read in slices of this many, so that a count
// damaged into the billions costs time (which the caller limits) rather
// than memory.
constexpr SpiceInt sliceRoom = 10000;

std::string shortMessage()
{
    char text[64] = {};
    getmsg_c("SHORT", sizeof text, text);
    return text[0] != '\0' ? std::string(text) : std::string("the toolkit reported an error");
}

bool isRoomFailure(const std::string& message)
{
    return message == "SPICE(CELLTOOSMALL)" || message == "SPICE(WINDOWEXCESS)";
}

// A cell of the given type and room, with its storage.
template <typename T>
struct Cell
{
    Cell(int dtype, SpiceInt room) : storage(size_t(SPICE_CELL_CTRLSZ + room))
    {
        cell = SpiceCell{dtype,          0,         room, 0, SPICETRUE, SPICEFALSE, SPICEFALSE, storage.data(),
                         storage.data() + SPICE_CELL_CTRLSZ};
    }
    std::vector<T> storage;
    SpiceCell cell;
};

// The failure so far, or empty; a room failure is cleared and forgotten.
std::string pendingFailure()
{
    if (!failed_c())
        return std::string();
    const std::string message = shortMessage();
    reset_c();
    return isRoomFailure(message) ? std::string() : message;
}

std::string probeCoverage(const char* file, bool isSpk)
{
    Cell<SpiceInt> ids(SPICE_INT, idRoom);
    if (isSpk)
        spkobj_c(file, &ids.cell);
    else
        ckobj_c(file, &ids.cell);
    std::string failure = pendingFailure();
    if (!failure.empty())
        return failure;
    Cell<SpiceDouble> cover(SPICE_DP, windowRoom);
    const SpiceInt* found = static_cast<const SpiceInt*>(ids.cell.data);
    for (SpiceInt i = 0, n = card_c(&ids.cell); i < n; ++i) {
        scard_c(0, &cover.cell);
        if (isSpk)
            spkcov_c(file, found[i], &cover.cell);
        else
            ckcov_c(file, found[i], SPICEFALSE, "SEGMENT", 0.0, "SCLK", &cover.cell);
        failure = pendingFailure();
        if (!failure.empty())
            return failure;
    }
    return std::string();
}

// The summary chain, record by record, as every segment search walks it.
std::string probeDaf(const char* file, const std::string& type)
{
    SpiceInt handle = 0;
    dafopr_c(file, &handle);
    if (failed_c())
        return shortMessage();
    SpiceInt nd = 0;
    SpiceInt ni = 0;
    dafhsf_c(handle, &nd, &ni);
    std::string failure;
    const bool ephemeris = type == "SPK" || type == "CK";
    if (!failed_c() && ephemeris && (nd != 2 || ni != 6)) {
        failure = "its segment summaries (ND " + std::to_string(nd) + ", NI " + std::to_string(ni) +
                  ") are not those of " + type + " files (ND 2, NI 6)";
    } else if (!failed_c() && (nd < 0 || nd > 124 || ni < 2 || ni > 250 || nd + (ni + 1) / 2 > 125)) {
        failure = "its segment summaries (ND " + std::to_string(nd) + ", NI " + std::to_string(ni) +
                  ") do not fit a summary record";
    } else if (!failed_c()) {
        dafbfs_c(handle);
        SpiceBoolean more = SPICEFALSE;
        daffna_c(&more);
        while (more && !failed_c()) {
            SpiceDouble summary[125] = {};
            SpiceDouble dc[125] = {};
            SpiceInt ic[250] = {};
            dafgs_c(summary);
            dafus_c(summary, nd, ni, dc, ic);
            daffna_c(&more);
        }
    }
    if (failure.empty() && failed_c())
        failure = shortMessage();
    reset_c();
    dafcls_c(handle);
    reset_c();
    if (failure.empty() && ephemeris)
        failure = probeCoverage(file, type == "SPK");
    return failure;
}

std::string probeDas(const char* file, const std::string& type)
{
    SpiceInt handle = 0;
    dasopr_c(file, &handle);
    if (failed_c())
        return shortMessage();
    SpiceDLADescr segment{};
    SpiceBoolean found = SPICEFALSE;
    if (type == "DSK")
        dlabfs_c(handle, &segment, &found);
    if (found && !failed_c()) {
        SpiceInt nv = 0;
        SpiceInt np = 0;
        dskz02_c(handle, &segment, &nv, &np);
        SpiceInt nvxtot = 0, cgscal = 0, vtxnpl = 0, voxnpt = 0, voxnpl = 0;
        SpiceInt vgrext[3] = {};
        SpiceDouble vtxbds[3][2] = {};
        SpiceDouble voxsiz = 0.0;
        SpiceDouble voxori[3] = {};
        dskb02_c(handle, &segment, &nv, &np, &nvxtot, vtxbds, &voxsiz, voxori, vgrext, &cgscal, &vtxnpl, &voxnpt,
                 &voxnpl);
        std::vector<SpiceInt> plates(size_t(sliceRoom) * 3);
        for (SpiceInt start = 1; start <= np && !failed_c(); start += sliceRoom) {
            SpiceInt n = 0;
            dskp02_c(handle, &segment, start, sliceRoom, &n, reinterpret_cast<SpiceInt(*)[3]>(plates.data()));
        }
        std::vector<SpiceDouble> vertices(size_t(sliceRoom) * 3);
        for (SpiceInt start = 1; start <= nv && !failed_c(); start += sliceRoom) {
            SpiceInt n = 0;
            dskv02_c(handle, &segment, start, sliceRoom, &n, reinterpret_cast<SpiceDouble(*)[3]>(vertices.data()));
        }
    }
    const std::string failure = failed_c() ? shortMessage() : std::string();
    reset_c();
    dascls_c(handle);
    reset_c();
    return failure;
}

} // namespace

void quietToolkit()
{
    erract_c("SET", 0, const_cast<SpiceChar*>("RETURN"));
    errprt_c("SET", 0, const_cast<SpiceChar*>("NONE"));
}

std::string probeKernel(const std::string& path)
{
    reset_c();
    char arch[32] = {};
    char type[32] = {};
    getfat_c(path.c_str(), sizeof arch, sizeof type, arch, type);
    if (failed_c()) {
        const std::string failure = shortMessage();
        reset_c();
        return failure;
    }
    if (std::strcmp(arch, "DAF") == 0)
        return probeDaf(path.c_str(), type);
    if (std::strcmp(arch, "DAS") == 0)
        return probeDas(path.c_str(), type);
    return std::string();
}

std::string hexDecode(const std::string& digits, bool* ok)
{
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    *ok = digits.size() % 2 == 0;
    for (size_t i = 0; *ok && i < digits.size(); i += 2) {
        const int high = value(digits[i]);
        const int low = value(digits[i + 1]);
        *ok = high >= 0 && low >= 0;
        bytes.push_back(char(high * 16 + low));
    }
    return *ok ? bytes : std::string();
}

} // namespace kernelprobe
