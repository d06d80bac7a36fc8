#include "utilitysupport.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <stdio.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "filetemporaries.h"
#include "spicetoolkit.h"

namespace kernelutilities {

namespace {

// The text-kernel reader keeps at most this many characters of a string and
// drops the rest without a word.
constexpr std::size_t poolStringLength = 80;

// The longest file path the toolkit takes, in bytes. Past it the toolkit cuts
// the path (a kernel is then made under the cut name, perhaps in a parent
// folder) or, reading a text kernel, crashes.
constexpr std::size_t longestToolkitPath = 255;

// A kernel is first written beside its final path as "." + name + ".part" +
// the process id in seven digits (Linux's largest process id has seven), 13
// bytes more, and that temporary path goes to the toolkit: so kernel paths
// get one limit of their own, whatever the process id.
constexpr std::size_t temporaryExtraBytes = filetemporaries::extraBytes;
constexpr std::size_t longestKernelPath = longestToolkitPath - temporaryExtraBytes;

std::string countOf(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string tooLongPath(const std::string& what, const std::string& path)
{
    return what + " '" + path + "' is " + countOf(path.size(), "byte", "bytes") + " long; the SPICE toolkit takes "
           "file paths of at most " + countOf(longestToolkitPath, "byte", "bytes");
}

// Fails for a path the toolkit would not open as it stands: too long, or
// with blanks around it, which the toolkit drops (so it would open another
// file, or none).
void requireToolkitPath(const std::string& what, const std::string& path, const char* remedy)
{
    if (path.size() > longestToolkitPath)
        throw UtilityError(tooLongPath(what, path) + ": " + remedy);
    if (!path.empty() && (path.front() == ' ' || path.back() == ' '))
        throw UtilityError(what + " '" + path + "' " + (path.back() == ' ' ? "ends" : "begins")
                           + " with a blank, which the SPICE toolkit drops from file names, so it would open "
                             "another file or none: " + remedy);
}

// The temporary kernel a run is writing, for the signal handler; empty when
// there is none. A fixed array, as a handler may not allocate.
char pendingTemporary[4096] = {};
volatile std::sig_atomic_t pendingSet = 0;

extern "C" void removePendingKernel(int signal)
{
    if (pendingSet)
        ::unlink(pendingTemporary);
    // Ends the run as the signal would have, so the caller sees how it stopped.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    ::raise(signal);
}

const int stoppingSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction formerActions[3];

// A signal the caller ignores (as nohup does) stays ignored.
void catchStoppingSignals()
{
    for (int i = 0; i < 3; ++i) {
        struct sigaction former;
        sigaction(stoppingSignals[i], nullptr, &former);
        formerActions[i] = former;
        if (former.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = removePendingKernel;
        sigemptyset(&action.sa_mask);
        sigaction(stoppingSignals[i], &action, nullptr);
    }
}

void restoreStoppingSignals()
{
    for (int i = 0; i < 3; ++i)
        sigaction(stoppingSignals[i], &formerActions[i], nullptr);
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

char poolType(const char* key, int* count)
{
    SpiceBoolean found = SPICEFALSE;
    SpiceInt n = 0;
    SpiceChar type[1] = {' '};
    dtpool_c(key, &found, &n, type);
    if (!found)
        return 0;
    *count = n;
    return type[0];
}

// The folder a path lies in, as the user would look for it.
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == 0)
        return "/";
    if (slash != std::string::npos)
        return path.substr(0, slash);
    char here[4096] = {};
    return ::getcwd(here, sizeof here) ? std::string(here) : std::string(".");
}

// How the DAF file at `path`, as the toolkit reads it, departs from holding
// just the one segment `written`; empty when it does not. A data array is
// read only when it has the length written, so that a broken summary cannot
// make the reading take all memory.
std::string segmentDifference(const std::string& path, const KernelSegment& written)
{
    SpiceInt handle = -1;
    dafopr_c(path.c_str(), &handle);
    if (failed_c())
        return takeToolkitMessage();
    SpiceInt nd = 0;
    SpiceInt ni = 0;
    dafhsf_c(handle, &nd, &ni);
    dafbfs_c(handle);
    std::string difference;
    int count = 0;
    SpiceBoolean found = SPICEFALSE;
    daffna_c(&found);
    for (; found && !failed_c(); daffna_c(&found)) {
        if (++count > 1 || ni < 2)
            continue;
        // A DAF summary holds at most 125 doubles.
        SpiceDouble summary[125] = {};
        dafgs_c(summary);
        std::vector<SpiceDouble> times(static_cast<std::size_t>(nd));
        std::vector<SpiceInt> integers(static_cast<std::size_t>(ni));
        dafus_c(summary, nd, ni, times.data(), integers.data());
        const SpiceInt first = integers[integers.size() - 2];
        const SpiceInt last = integers.back();
        const long numbers = static_cast<long>(last) - first + 1;
        integers.resize(integers.size() - 2);
        if (times != written.times || integers != written.integers) {
            difference = "its segment's summary (bodies, frame, type or coverage) differs from the one written";
        } else if (numbers != static_cast<long>(written.data.size())) {
            difference = "its segment holds " + std::to_string(numbers) + " numbers where "
                         + std::to_string(written.data.size()) + " were written";
        } else {
            std::vector<SpiceDouble> data(written.data.size());
            dafgda_c(handle, first, last, data.data());
            const auto at = std::mismatch(data.begin(), data.end(), written.data.begin());
            if (!failed_c() && at.first != data.end())
                difference = "number " + std::to_string(at.first - data.begin() + 1) + " of its segment differs "
                             "from the one written";
        }
    }
    // Under "RETURN" a failed toolkit skips its calls, the close too.
    std::string message = takeToolkitMessage();
    dafcls_c(handle);
    if (message.empty())
        message = takeToolkitMessage();
    if (!message.empty())
        return message;
    if (count != 1)
        return "it holds " + std::to_string(count) + " segments where one was written";
    return difference;
}

// Fails for a byte in the data of a text kernel that the toolkit would not
// hand on as written: it keeps a NUL, which ends the value at the C interface
// (a kernel named 'nul<NUL>tail.bsp' would be made as 'nul'), and turns a tab
// inside a quoted string into a blank. Names the key the byte belongs to.
void requireFaithfulValues(const std::string& path, std::istream& in)
{
    bool data = false;
    std::string key;
    std::string line;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        const std::string marker = trimmed(line);
        if (marker == "\\begindata" || marker == "\\begintext") {
            data = marker == "\\begindata";
            continue;
        }
        if (!data)
            continue;
        // An assignment starts with the name and '=' or '+='.
        const std::size_t name = line.find_first_not_of(" \t");
        const std::size_t nameEnd = line.find_first_of(" \t=+('", name);
        if (name != std::string::npos && nameEnd != std::string::npos && nameEnd > name) {
            const std::size_t sign = line.find_first_not_of(" \t", nameEnd);
            if (sign != std::string::npos && (line[sign] == '=' || line.compare(sign, 2, "+=") == 0))
                key = line.substr(name, nameEnd - name);
        }
        bool quoted = false;
        for (char c : line) {
            if (c == '\'')
                quoted = !quoted; // a doubled quote toggles twice
            if (c != '\0' && !(c == '\t' && quoted))
                continue;
            const std::string where = key.empty() ? "line " + std::to_string(number)
                                                  : key + " (line " + std::to_string(number) + ")";
            throw UtilityError(where + " in the setup file '" + path + "' holds "
                               + (c == '\0' ? "a NUL byte, which the SPICE toolkit takes as the end of the value"
                                            : "a tab inside a quoted string, which the SPICE toolkit reads as a blank")
                               + "; remove it");
        }
    }
}

} // namespace

void useReturnAction()
{
    erract_c("SET", 0, const_cast<SpiceChar*>("RETURN"));
    errprt_c("SET", 0, const_cast<SpiceChar*>("NONE"));
}

std::string takeToolkitMessage()
{
    if (!failed_c())
        return {};
    SpiceChar message[1841] = {};
    getmsg_c("LONG", sizeof message, message);
    SpiceChar shortMessage[41] = {};
    getmsg_c("SHORT", sizeof shortMessage, shortMessage);
    reset_c();
    std::string text = trimmed(message);
    if (text.empty())
        text = shortMessage;
    return text + " [" + shortMessage + "]";
}

namespace {

// Whether the toolkit's failure of the moment is one of reading or writing a
// file. A write the system refuses shows in the toolkit as a failed write,
// read, open or a record it cannot find again; a refusal of a value (a
// segment id too long, times out of order) is none of these, and must not be
// blamed on the disk, however full it is.
bool toolkitFailedOnAFile()
{
    if (!failed_c())
        return false;
    SpiceChar shortMessage[41] = {};
    getmsg_c("SHORT", sizeof shortMessage, shortMessage);
    SpiceChar longMessage[1841] = {};
    getmsg_c("LONG", sizeof longMessage, longMessage);
    const std::string code = shortMessage;
    for (const char* word : {"READ", "WRITE", "OPEN", "IOERR", "IOSTAT", "FILE", "DAFCRNOTFOUND", "DAFFRNOTFOUND",
                             "DAFNEW", "NOTCLOSED", "NOSPACE"})
        if (code.find(word) != std::string::npos)
            return true;
    return std::string(longMessage).find("IOSTAT") != std::string::npos;
}

} // namespace

void checkToolkit(const std::string& context)
{
    if (failed_c())
        throw UtilityError(context + ": " + takeToolkitMessage());
}

SetupKeys::SetupKeys(const std::string& path)
    : m_path(path)
{
    requireToolkitPath("the setup file", path, "give a shorter (perhaps relative) path without blanks around it");
    if (!fileExists(path))
        throw UtilityError("the setup file '" + path + "' does not exist or is no file");
    std::ifstream probe(path, std::ios::binary);
    if (!probe)
        throw UtilityError("the setup file '" + path + "' cannot be read: " + std::strerror(errno));
    requireFaithfulValues(path, probe);
    ldpool_c(path.c_str());
    checkToolkit("the setup file '" + path + "' cannot be read as a text kernel");
}

bool SetupKeys::has(const char* key) const
{
    int n = 0;
    return poolType(key, &n) != 0;
}

std::vector<std::string> SetupKeys::rawTexts(const char* key) const
{
    int n = 0;
    const char type = poolType(key, &n);
    if (type == 0)
        return {};
    if (type != 'C')
        throw UtilityError(std::string(key) + " must be a quoted string in the setup file '" + m_path + "'");
    std::vector<char> buffer(static_cast<std::size_t>(n) * (poolStringLength + 1), '\0');
    SpiceInt got = 0;
    SpiceBoolean found = SPICEFALSE;
    gcpool_c(key, 0, n, poolStringLength + 1, &got, buffer.data(), &found);
    checkToolkit(std::string("reading ") + key);
    std::vector<std::string> values;
    for (int i = 0; i < got; ++i) {
        const std::string value(buffer.data() + static_cast<std::size_t>(i) * (poolStringLength + 1));
        if (value.size() >= poolStringLength)
            throw UtilityError(std::string(key) + ": a string of " + std::to_string(poolStringLength)
                               + " characters or more is cut short by the text-kernel reader; split the value "
                                 "into quoted pieces of fewer characters, each but the last ending with '+'");
        values.push_back(value);
    }
    return values;
}

std::vector<std::string> SetupKeys::texts(const char* key) const
{
    return rawTexts(key);
}

std::optional<std::string> SetupKeys::text(const char* key) const
{
    const std::vector<std::string> pieces = rawTexts(key);
    if (pieces.empty())
        return std::nullopt;
    // A piece ending with '+' goes on in the next one, without the '+'; the
    // blanks before the '+' stay, which is how a value keeps trailing blanks
    // (and a '+' of its own: "run++" reads as "run+").
    std::string value;
    std::size_t next = 0;
    while (next < pieces.size()) {
        const std::string& piece = pieces[next++];
        if (piece.empty() || piece.back() != '+') {
            value += piece;
            break;
        }
        value += piece.substr(0, piece.size() - 1);
    }
    if (next < pieces.size())
        throw UtilityError(std::string(key) + " must hold one value, not a list, in the setup file '" + m_path + "'");
    return value;
}

std::optional<double> SetupKeys::number(const char* key) const
{
    int n = 0;
    const char type = poolType(key, &n);
    if (type == 0)
        return std::nullopt;
    if (type != 'N' || n != 1)
        throw UtilityError(std::string(key) + " must be one number in the setup file '" + m_path + "'");
    SpiceDouble value = 0.0;
    SpiceInt got = 0;
    SpiceBoolean found = SPICEFALSE;
    gdpool_c(key, 0, 1, &got, &value, &found);
    checkToolkit(std::string("reading ") + key);
    return value;
}

std::optional<long> SetupKeys::integer(const char* key) const
{
    const std::optional<double> value = number(key);
    if (!value)
        return std::nullopt;
    // The pool holds numbers as doubles; its integer read would round 2.5 silently.
    if (std::floor(*value) != *value || std::fabs(*value) > 2147483647.0)
        throw UtilityError(std::string(key) + " must be a whole number, not " + std::to_string(*value));
    return static_cast<long>(*value);
}

std::string SetupKeys::requiredText(const char* key) const
{
    const std::optional<std::string> value = text(key);
    if (!value || trimmed(*value).empty())
        throw UtilityError(std::string(key) + " is missing from the setup file '" + m_path + "'");
    return *value;
}

long SetupKeys::requiredInteger(const char* key) const
{
    const std::optional<long> value = integer(key);
    if (!value)
        throw UtilityError(std::string(key) + " is missing from the setup file '" + m_path + "'");
    return *value;
}

void SetupKeys::requireValue(const char* key, const char* supported) const
{
    const std::string value = requiredText(key);
    if (keyword(value) != supported)
        throw UtilityError(unsupported(key, value, ("'" + std::string(supported) + "'").c_str()));
}

void SetupKeys::requireValue(const char* key, long supported) const
{
    const long value = requiredInteger(key);
    if (value != supported)
        throw UtilityError(unsupported(key, std::to_string(value), std::to_string(supported).c_str()));
}

std::optional<std::string> SetupKeys::inputFile(const char* key) const
{
    const std::optional<std::string> value = text(key);
    if (!value || trimmed(*value).empty())
        return std::nullopt;
    if (!fileExists(*value) || !std::ifstream(*value))
        throw UtilityError(std::string(key) + " names '" + *value + "', which cannot be read");
    return *value;
}

std::string SetupKeys::loadKernel(const char* key, const char* need) const
{
    const std::optional<std::string> path = inputFile(key);
    if (!path) {
        if (need)
            throw UtilityError(std::string(key) + " is missing or empty in the setup file; " + need);
        return {};
    }
    requireToolkitPath(key, *path, "give the kernel another (perhaps relative) path");
    furnsh_c(path->c_str());
    checkToolkit(std::string(key) + " '" + *path + "' cannot be loaded");
    return *path;
}

std::string SetupKeys::frame(const char* key, const char* frameKey) const
{
    const std::string name = requiredText(key);
    SpiceInt code = 0;
    namfrm_c(name.c_str(), &code);
    checkToolkit(std::string(key) + " '" + name + "'");
    if (code == 0)
        throw UtilityError(std::string(key) + " = '" + name + "' is no frame the toolkit knows (a frames kernel named by "
                           + frameKey + " may define it)");
    return name;
}

void SetupKeys::refuse(std::initializer_list<const char*> keys) const
{
    for (const char* key : keys)
        if (has(key))
            throw UtilityError(std::string(key) + " is set in the setup file '" + m_path
                               + "', and this program does not support it; remove it to go on");
}

int runUtility(const char* program, std::ostream& out, const std::function<void()>& work)
{
    useReturnAction();
    int code = 0;
    try {
        work();
    } catch (const UtilityError& error) {
        out << program << ": " << error.what() << "\n";
        code = 1;
    } catch (const std::exception& error) {
        out << program << ": failed: " << error.what() << "\n";
        code = 1;
    }
    if (code != 0)
        out << program << ": no kernel was written\n";
    out.flush();
    return code;
}

std::string keyword(const std::string& value)
{
    std::string upper = trimmed(value);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

std::string unsupported(const char* key, const std::string& value, const char* supported)
{
    return std::string(key) + " = '" + value + "' is not supported (supported: " + supported + ")";
}

std::string numberFault(const std::string& field, double* value)
{
    if (field.empty() || field.find_first_of("xXnN") != std::string::npos)
        return "is no finite number"; // hexadecimal, nan, inf and infinity are no data values
    std::string text = field;
    std::replace(text.begin(), text.end(), 'D', 'E');
    std::replace(text.begin(), text.end(), 'd', 'e');
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(parsed))
        return "is no finite number";
    // strtod flags a value below the normal range with ERANGE too, yet gives
    // a subnormal one (4e-310) as the number it is; only a value too large
    // for a double, or so small that nothing of it is left, is refused.
    if (errno == ERANGE && std::fabs(parsed) == HUGE_VAL)
        return "is too large for a double";
    if (errno == ERANGE && parsed == 0.0)
        return "is too small for a double: it would be read as 0";
    *value = parsed;
    return {};
}

bool readNumber(const std::string& field, double* value)
{
    double parsed = 0.0;
    if (!numberFault(field, &parsed).empty())
        return false;
    *value = parsed;
    return true;
}

std::vector<std::string> splitBlanks(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (true) {
        at = line.find_first_not_of(" \t\r", at);
        if (at == std::string::npos)
            break;
        const std::size_t end = line.find_first_of(" \t\r", at);
        fields.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end;
    }
    return fields;
}

std::vector<std::string> readLines(const std::string& path, const char* what)
{
    if (!fileExists(path))
        throw UtilityError(std::string("the ") + what + " '" + path + "' does not exist or is no file");
    std::ifstream in(path);
    if (!in)
        throw UtilityError(std::string("the ") + what + " '" + path + "' cannot be read: " + std::strerror(errno));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The toolkit's calls take C strings, which a NUL byte would end
        // unseen, in the middle of an epoch.
        if (line.find('\0') != std::string::npos)
            throw UtilityError("line " + std::to_string(lines.size() + 1) + " of the " + what + " '" + path
                               + "' holds a NUL byte; a record must be plain text");
        lines.push_back(line);
    }
    if (in.bad())
        throw UtilityError(std::string("the ") + what + " '" + path + "' cannot be read to its end");
    return lines;
}

bool fileExists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void requireLater(const std::vector<double>& earlier, double et, const std::string& where)
{
    if (earlier.empty() || et > earlier.back())
        return;
    throw UtilityError(where + (et == earlier.back() ? ": the time repeats the one before"
                                                     : ": the time lies before the one before")
                       + "; the records must be in increasing time order");
}

std::string writeFailureCause(const std::string& path)
{
    int error = 0;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errno;
    } else {
        // A few of the toolkit's 1024-byte records.
        static const char records[8192] = {};
        std::size_t written = 0;
        while (written < sizeof records && error == 0) {
            const ssize_t n = ::write(fd, records + written, sizeof records - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            else if (n < 0 && errno != EINTR)
                error = errno;
        }
        if (::close(fd) != 0 && error == 0 && errno != EINTR)
            error = errno;
    }
    const std::string folder = "the folder '" + folderOf(path) + "'";
    switch (error) {
    case 0:
        return {};
    case ENOSPC:
        return "no space left on device in " + folder + "; make room there or choose another folder";
    case EDQUOT:
        return "the disk quota is used up in " + folder + "; make room there or choose another folder";
    case EFBIG: {
        struct rlimit limit = {};
        std::string size;
        if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            size = " of " + std::to_string(static_cast<unsigned long long>(limit.rlim_cur)) + " bytes";
        return "file too large: the kernel outgrows the size limit for files" + size
               + " this program runs under (ulimit -f)";
    }
    case ENOENT:
        return folder + " does not exist";
    case ENOTDIR:
        return "'" + folderOf(path) + "' (or a folder above it) is no folder";
    case EACCES:
    case EPERM:
        return "no permission to write in " + folder;
    case EROFS:
        return folder + " is on a read-only file system";
    default:
        return std::string(std::strerror(error)) + " when writing in " + folder;
    }
}

std::size_t longestKernelPathBytes()
{
    return longestKernelPath;
}

PendingKernel::PendingKernel(std::string finalPath)
    : m_final(std::move(finalPath))
{
    struct stat info;
    if (::lstat(m_final.c_str(), &info) == 0)
        throw UtilityError("the output file '" + m_final + "' exists already; it is left as it is (remove it or "
                           "choose another name)");
    const std::size_t slash = m_final.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : m_final.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? m_final : m_final.substr(slash + 1);
    if (name.empty())
        throw UtilityError("the output file name '" + m_final + "' names no file");
    if (m_final.size() > longestKernelPath)
        throw UtilityError("the output file '" + m_final + "' is " + countOf(m_final.size(), "byte", "bytes")
                           + " long; kernels are made under paths of at most "
                           + countOf(longestKernelPath, "byte", "bytes") + " (the SPICE toolkit's "
                           + std::to_string(longestToolkitPath) + ", less the "
                           + std::to_string(temporaryExtraBytes) + " the kernel's hidden temporary name adds): "
                             "choose a name or folder at least "
                           + countOf(m_final.size() - longestKernelPath, "byte", "bytes") + " shorter");
    requireToolkitPath("the output file", m_final, "choose another name or folder");
    m_temporary = filetemporaries::clearedTemporaryPath(folder, name);

    // A run stopped by a signal leaves no half-written kernel behind.
    std::memcpy(pendingTemporary, m_temporary.c_str(), m_temporary.size() + 1);
    pendingSet = 1;
    catchStoppingSignals();
}

PendingKernel::~PendingKernel()
{
    if (!m_published) {
        if (m_handle >= 0) {
            reset_c();
            dafcls_c(m_handle);
            reset_c();
        }
        ::unlink(m_temporary.c_str());
    }
    restoreStoppingSignals();
    pendingSet = 0;
}

void PendingKernel::fail(const std::string& step, const std::string& detail) const
{
    const std::string cause = writeFailureCause(m_temporary);
    throw UtilityError(step + ": " + (cause.empty() ? detail : cause));
}

void PendingKernel::check(const std::string& step) const
{
    if (!failed_c())
        return;
    if (!toolkitFailedOnAFile())
        throw UtilityError(step + ": " + takeToolkitMessage());
    fail(step, takeToolkitMessage());
}

void PendingKernel::verify(const KernelSegment& written) const
{
    const std::string step = "the kernel was not written whole";
    // The toolkit does not learn of writes that fail only when the system
    // writes its buffers out; the flush does.
    const int fd = ::open(m_temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const std::string error = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        fail(step, error);
    }
    ::close(fd);
    const std::string difference = segmentDifference(m_temporary, written);
    if (!difference.empty())
        fail(step, difference);
}

void PendingKernel::publish()
{
    // A hard link gives the name only if nobody took it since the start.
    if (::link(m_temporary.c_str(), m_final.c_str()) != 0) {
        const int error = errno;
        if (error == EEXIST)
            throw UtilityError("the output file '" + m_final + "' appeared while the kernel was written; it is left "
                               "as it is");
        // A file system without hard links: a rename that replaces nothing.
        if (::renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, m_final.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST)
                throw UtilityError("the output file '" + m_final + "' appeared while the kernel was written; it "
                                   "is left as it is");
            throw UtilityError("the kernel cannot be given the name '" + m_final + "': " + std::strerror(errno));
        }
        m_published = true;
        return;
    }
    ::unlink(m_temporary.c_str());
    m_published = true;
}

void addComments(int handle, const std::vector<std::string>& lines)
{
    constexpr std::size_t width = 100;
    std::vector<char> buffer(lines.size() * (width + 1), '\0');
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i].substr(0, width);
        for (char& c : line)
            if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
                c = '?';
        std::memcpy(buffer.data() + i * (width + 1), line.c_str(), line.size());
    }
    dafac_c(handle, static_cast<SpiceInt>(lines.size()), width + 1, buffer.data());
}

std::string utcText(double et)
{
    SpiceChar text[64] = {};
    et2utc_c(et, "ISOC", 3, sizeof text, text);
    return std::string(text) + " UTC";
}

} // namespace kernelutilities
