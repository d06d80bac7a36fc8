#include "kernelprobe.h"

#include "probesupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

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

// The toolkit keeps a file's name in 255 characters: a longer one it
// reports as a file it cannot open, or overruns its own storage with.
constexpr size_t toolkitNameRoom = 255;

// What a name that is no regular file names, told from its status alone:
// opening a FIFO to read waits for a writer, and a device may never end.
// Empty for a regular file.
std::string whatItIs(const std::string& path)
{
    struct stat info{};
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return "no such file";
        return std::string("it cannot be reached: ") + std::strerror(errno);
    }
    if (S_ISREG(info.st_mode))
        return std::string();
    if (S_ISDIR(info.st_mode))
        return "it is a folder, not a file";
    if (S_ISFIFO(info.st_mode))
        return "it is a FIFO (named pipe), not a file";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return "it is a device, not a file";
    if (S_ISSOCK(info.st_mode))
        return "it is a socket, not a file";
    return "it is not a file";
}

enum class Kind { Daf, Dsk, Text, Refused };

// What a file's first bytes make of it, before the toolkit opens it: the
// toolkit reads any DAS or DAF by its records' own pointers, so a kind the
// application does not use (an EK's directory can send it round for ever)
// must not reach it at all.
struct Recognised
{
    Kind kind = Kind::Refused;
    std::string idWord; // "DAF/SPK", "KPL/MK", ... as written; empty for none
    std::string type;   // a DAF's type ("SPK", "CK", "PCK"), or empty to ask the toolkit
    std::string reason; // why it is refused
};

// The ID word's shape: an architecture of three or four capitals, a slash,
// and a type of up to four capitals or digits ("DAS/EK", "NAIF/DAF").
bool looksLikeIdWord(const std::string& word)
{
    const size_t slash = word.find('/');
    if (slash < 3 || slash > 4 || word.size() - slash - 1 > 4)
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        const bool capital = c >= 'A' && c <= 'Z';
        const bool digit = c >= '0' && c <= '9';
        if (i != slash && !(capital || (i > slash && digit)))
            return false;
    }
    return true;
}

// A text kernel is text throughout: read in slices and given up at the
// first byte no text holds, so that a large file of other bytes (zeros, an
// image, a first line of text before them) costs neither memory nor the
// time to read it whole. Gives that byte's offset, -1 when there is none
// (-2 when the file cannot be read to its end); `data` tells whether the
// file has a "\begindata" line, as the application tells a text kernel
// without a "KPL/" first line.
long long firstNonText(int fd, bool* data)
{
    static const std::string marker = "\\begindata";
    std::vector<char> slice(64 * 1024);
    std::string carried; // the end of the slice before, where a marker may begin
    *data = false;
    for (long long offset = 0;;) {
        const ssize_t got = read(fd, slice.data(), slice.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? -2 : -1;
        for (ssize_t i = 0; i < got; ++i) {
            const unsigned char c = static_cast<unsigned char>(slice[size_t(i)]);
            const bool space = c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
            if ((c < 32 && !space) || c == 127)
                return offset + i;
        }
        if (!*data) {
            std::string text = carried;
            text.append(slice.data(), size_t(got));
            *data = text.find(marker) != std::string::npos;
            carried = text.substr(text.size() - std::min(text.size(), marker.size() - 1));
        }
        offset += got;
    }
}

Recognised recognise(const std::string& path)
{
    Recognised r;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        r.reason = std::string("it cannot be opened: ") + std::strerror(errno);
        return r;
    }
    struct stat info{};
    char head[8] = {};
    ssize_t got = -1;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        r.reason = "it is not a file";
    } else {
        do
            got = read(fd, head, sizeof head);
        while (got < 0 && errno == EINTR);
        if (got < 0)
            r.reason = std::string("it cannot be read: ") + std::strerror(errno);
    }
    if (r.reason.empty()) {
        // The word as written: up to the first blank or end of line.
        size_t length = 0;
        while (length < size_t(got) && !std::isspace(static_cast<unsigned char>(head[length])) && head[length] != 0)
            ++length;
        const std::string word(head, length);
        if (word == "DAF/SPK" || word == "DAF/CK" || word == "DAF/PCK") {
            r = Recognised{Kind::Daf, word, word.substr(4), {}};
        } else if (word == "NAIF/DAF") {
            // The older DAFs say their type nowhere but in their summaries'
            // shape, which the toolkit reads.
            r = Recognised{Kind::Daf, word, {}, {}};
        } else if (word == "DAS/DSK") {
            r = Recognised{Kind::Dsk, word, {}, {}};
        } else if (word.compare(0, 4, "KPL/") == 0) {
            bool data = false;
            const long long junk = lseek(fd, 0, SEEK_SET) == 0 ? firstNonText(fd, &data) : -1;
            r = Recognised{Kind::Text, word, {}, {}};
            if (junk >= 0) {
                r.kind = Kind::Refused;
                r.reason = "its ID word says " + word + ", but byte " + std::to_string(junk + 1) +
                           " is a NUL or control byte, which no text kernel holds";
            }
        } else if (word == "DAS/EK" || word == "DAF/EK") {
            r.idWord = word;
            r.reason = "it is an events kernel (EK, ID word " + word + "), which the application does not use";
        } else if (looksLikeIdWord(word)) {
            r.idWord = word;
            r.reason = "its ID word says " + word + ", a kind of kernel the application does not use";
        } else if (bool data = false; lseek(fd, 0, SEEK_SET) == 0 && firstNonText(fd, &data) == -1 && data) {
            r.kind = Kind::Text;
        } else {
            r.reason = "not a SPICE kernel";
        }
    }
    close(fd);
    return r;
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
    std::vector<std::string> others;
    for (const std::string& name : names) {
        const std::string file = substitute(name, symbols, values);
        struct stat info{};
        const bool lsk = stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && isLeapseconds(file);
        (lsk ? files : others).push_back(file);
    }
    const size_t leapsecondsKernels = files.size();
    files.insert(files.end(), others.begin(), others.end());
    Failure inner;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& file = files[i];
        if (std::find(loading.canonical.begin(), loading.canonical.end(), canonical(file)) !=
            loading.canonical.end())
            inner.reason = "it is a text kernel already being loaded, which would load it again for ever";
        else
            inner.reason = whatItIs(file);
        if (inner.reason.empty()) {
            if (loading.hook && *loading.hook) {
                const std::vector<std::string> nearestFirst(loading.named.rbegin(), loading.named.rend());
                (*loading.hook)(file, namedByText(file, nearestFirst));
            }
            inner = probeFile(file, loading);
            if (inner.empty() && i < leapsecondsKernels)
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
    if (path.size() > toolkitNameRoom)
        return Failure{"its name is " + std::to_string(path.size()) + " bytes long, longer than the " +
                           std::to_string(toolkitNameRoom) + " the toolkit takes",
                       {},
                       {}};
    const std::string what = whatItIs(path);
    if (!what.empty())
        return Failure{what, {}, {}};
    Recognised file = recognise(path);
    // The application opens every .bds as a DSK, whatever it says it is.
    if (endsWithBds(path) && file.kind != Kind::Dsk) {
        if (file.idWord.empty())
            return Failure{"it is named as a DSK (.bds) but is not a DSK file", {}, {}};
        return Failure{"it is named as a DSK (.bds) but its ID word says " + file.idWord, {}, {}};
    }
    if (file.kind == Kind::Refused)
        return Failure{file.reason, {}, {}};
    if (file.kind == Kind::Daf && file.type.empty()) {
        char arch[32] = {};
        char type[32] = {};
        getfat_c(path.c_str(), sizeof arch, sizeof type, arch, type);
        if (failed_c())
            return Failure{takeFailure(), {}, {}};
        file.type = type;
        if (std::strcmp(arch, "DAF") != 0 || (file.type != "SPK" && file.type != "CK" && file.type != "PCK"))
            return Failure{"it is a DAF of a kind the application does not use (" + std::string(arch) + "/" +
                               file.type + ")",
                           {},
                           {}};
    }
    if (file.kind == Kind::Daf)
        return Failure{probeDaf(path.c_str(), file.type), {}, {}};
    if (file.kind == Kind::Dsk)
        return Failure{probeDsk(path.c_str()), {}, {}};
    return probeTextKernel(path, loading);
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
