#include "kernelprobe.h"

#include "probesupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace kernelprobe {

std::string shortMessage()
{
    char text[64] = {};
    getmsg_c("SHORT", sizeof text, text);
    return text[0] != '\0' ? std::string(text) : std::string("the toolkit reported an error");
}

std::string takeFailure()
{
    if (!failed_c())
        return std::string();
    const std::string message = shortMessage();
    reset_c();
    return message;
}

namespace {

// "<file>, named by <text kernel>, named by <the text kernel naming that>".
template <typename Names>
std::string namedByText(const std::string& file, const Names& nearestFirst)
{
    std::string text = file;
    for (const std::string& by : nearestFirst)
        text += ", named by " + by;
    return text;
}

// Why a file failed, and the chain of text kernels that brought it, the
// nearest first.
struct Failure
{
    std::string reason;
    std::vector<std::string> namedBy;
    std::string file;

    bool empty() const { return reason.empty(); }
    std::string text() const { return namedBy.empty() ? reason : namedByText(file, namedBy) + ": " + reason; }
};

// The text kernels being read, the outermost first: as the toolkit will
// resolve them (to tell a loop) and as they were named (to tell the user).
struct Loading
{
    std::vector<std::string> canonical;
    std::vector<std::string> named;
    const NamedFileHook* hook = nullptr;
};

Failure probeFile(const std::string& path, Loading& loading);

bool endsWithBds(const std::string& path)
{
    if (path.size() < 4)
        return false;
    std::string suffix = path.substr(path.size() - 4);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return suffix == ".bds";
}

// As the application tells a text kernel without a "KPL/" first line.
bool hasTextKernelData(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (line.find("\\begindata") != std::string::npos)
            return true;
    }
    return false;
}

// The strings of a pool variable, each continued over several values with a
// trailing "+" put together, as the toolkit reads kernel and path lists.
std::vector<std::string> poolStrings(const char* name)
{
    std::vector<std::string> values;
    for (SpiceInt nth = 0;; ++nth) {
        std::vector<char> text(4096);
        SpiceInt size = 0;
        SpiceBoolean found = SPICEFALSE;
        stpool_c(name, nth, "+", SpiceInt(text.size()), text.data(), &size, &found);
        if (failed_c() || !found)
            break;
        values.emplace_back(text.data(), size_t(std::max<SpiceInt>(0, size)));
    }
    reset_c();
    return values;
}

// "$SYMBOL" in a named file replaced by the symbol's value; symbols are
// matched as written, the longest that fits.
std::string substitute(const std::string& name, const std::vector<std::string>& symbols,
                       const std::vector<std::string>& values)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        size_t best = symbols.size();
        if (name[i] == '$') {
            for (size_t s = 0; s < symbols.size() && s < values.size(); ++s) {
                if (!symbols[s].empty() && name.compare(i + 1, symbols[s].size(), symbols[s]) == 0 &&
                    (best == symbols.size() || symbols[s].size() > symbols[best].size()))
                    best = s;
            }
        }
        if (best < symbols.size()) {
            out += values[best];
            i += symbols[best].size();
        } else {
            out += name[i];
        }
    }
    return out;
}

// The file's path with links and "." or ".." resolved, to tell a text
// kernel that names itself however it writes its own name.
std::string canonical(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return path;
    const std::string whole(resolved);
    std::free(resolved);
    return whole;
}

bool isLeapseconds(const std::string& path)
{
    char arch[32] = {};
    char type[32] = {};
    getfat_c(path.c_str(), sizeof arch, sizeof type, arch, type);
    return takeFailure().empty() && std::strcmp(type, "LSK") == 0;
}

// A text kernel's own words load, and every file it names to load is read
// as if it had been listed, in order, before the application loads it.
Failure probeTextKernel(const std::string& path, Loading& loading)
{
    clpool_c();
    ldpool_c(path.c_str());
    Failure failure{takeFailure(), {}, {}};
    if (!failure.empty()) {
        clpool_c();
        return failure;
    }
    const std::vector<std::string> names = poolStrings("KERNELS_TO_LOAD");
    const std::vector<std::string> symbols = poolStrings("PATH_SYMBOLS");
    const std::vector<std::string> values = poolStrings("PATH_VALUES");
    clpool_c();
    reset_c();
    if (names.empty())
        return failure;
    loading.canonical.push_back(canonical(path));
    loading.named.push_back(path);
    // A leapseconds kernel the text kernel loads serves every file it names,
    // as it will once the toolkit has loaded them all: it is read first.
    const std::string leapsecondsBefore = leapseconds();
    std::vector<std::string> files;
    for (const std::string& name : names)
        files.push_back(substitute(name, symbols, values));
    std::stable_partition(files.begin(), files.end(), [](const std::string& file) {
        struct stat info{};
        return stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && isLeapseconds(file);
    });
    Failure inner;
    for (const std::string& file : files) {
        struct stat info{};
        if (std::find(loading.canonical.begin(), loading.canonical.end(), canonical(file)) !=
            loading.canonical.end()) {
            inner.reason = "it is a text kernel already being loaded, which would load it again for ever";
        } else if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            inner.reason = "no such file";
        } else {
            if (loading.hook && *loading.hook) {
                const std::vector<std::string> nearestFirst(loading.named.rbegin(), loading.named.rend());
                (*loading.hook)(file, namedByText(file, nearestFirst));
            }
            inner = probeFile(file, loading);
            if (inner.empty() && isLeapseconds(file))
                useLeapseconds(file);
        }
        if (!inner.empty()) {
            if (inner.namedBy.empty())
                inner.file = file;
            inner.namedBy.push_back(path);
            break;
        }
    }
    useLeapseconds(leapsecondsBefore);
    loading.canonical.pop_back();
    loading.named.pop_back();
    if (!inner.empty())
        return inner;
    if (!loading.named.empty())
        failure.reason = "it names kernels to load in turn, which the toolkit refuses in a text kernel that "
                         "another names";
    return failure;
}

Failure probeFile(const std::string& path, Loading& loading)
{
    reset_c();
    clpool_c();
    char arch[32] = {};
    char type[32] = {};
    getfat_c(path.c_str(), sizeof arch, sizeof type, arch, type);
    if (failed_c())
        return Failure{takeFailure(), {}, {}};
    // The application opens every .bds as a DSK, whatever it says it is.
    if (endsWithBds(path) && std::strcmp(arch, "?") == 0)
        return Failure{"it is named as a DSK (.bds) but is not a DSK file", {}, {}};
    if (endsWithBds(path) && (std::strcmp(arch, "DAS") != 0 || std::strcmp(type, "DSK") != 0))
        return Failure{std::string("it is named as a DSK (.bds) but its ID word says ") + arch + "/" + type, {}, {}};
    if (std::strcmp(arch, "DAF") == 0)
        return Failure{probeDaf(path.c_str(), type), {}, {}};
    if (std::strcmp(arch, "DAS") == 0 && std::strcmp(type, "DSK") == 0)
        return Failure{probeDsk(path.c_str()), {}, {}};
    if (std::strcmp(arch, "KPL") == 0 || (std::strcmp(arch, "?") == 0 && hasTextKernelData(path)))
        return probeTextKernel(path, loading);
    return Failure{};
}

} // namespace

void quietToolkit()
{
    erract_c("SET", 0, const_cast<SpiceChar*>("RETURN"));
    errprt_c("SET", 0, const_cast<SpiceChar*>("NONE"));
}

std::string probeKernel(const std::string& path, const NamedFileHook& namedFile)
{
    Loading loading;
    loading.hook = &namedFile;
    const std::string failure = probeFile(path, loading).text();
    clpool_c();
    reset_c();
    return failure;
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
