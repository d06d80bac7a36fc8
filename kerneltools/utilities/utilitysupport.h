#ifndef UTILITYSUPPORT_H
#define UTILITYSUPPORT_H

// What mkspk and msopck share: their failure type, the toolkit's error state,
// the setup file read through the toolkit's text-kernel parser, data-file
// fields, and a kernel that appears under its name only once it is whole.

#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kernelutilities {

// A run that cannot go on; the message is for the user as it stands.
class UtilityError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Sets the toolkit to flag failures ("RETURN") without printing them, so the
// programs can word their own messages.
void useReturnAction();
// Throws `context` + the toolkit's message when a call since the last check failed,
// and clears the failure.
void checkToolkit(const std::string& context);
// The toolkit's message of the current failure (empty when none); clears it.
std::string takeToolkitMessage();

// The assignments of one setup file in the kernel pool.
class SetupKeys
{
public:
    // Loads the file with the toolkit's text-kernel parser; fails for a path
    // the toolkit cannot take (over 255 bytes, or blanks around it).
    explicit SetupKeys(const std::string& path);

    bool has(const char* key) const;
    // A string value, of any length; pieces ending with '+' continue in the
    // next one without the '+' (the toolkit's way to hold strings longer than
    // its 80 characters, and to end a value with blanks or a '+').
    std::optional<std::string> text(const char* key) const;
    // Every element of a string list, as it stands.
    std::vector<std::string> texts(const char* key) const;
    std::optional<double> number(const char* key) const;
    std::optional<long> integer(const char* key) const;

    // The same, for keys that must be there.
    std::string requiredText(const char* key) const;
    long requiredInteger(const char* key) const;

    // Fails unless the key holds the one value this program supports (a
    // keyword, compared without case and surrounding blanks, or a whole number).
    void requireValue(const char* key, const char* supported) const;
    void requireValue(const char* key, long supported) const;

    // A file named by a key: the path, or nothing when the key is absent or
    // blank; a path that cannot be read fails with the key in the message.
    std::optional<std::string> inputFile(const char* key) const;

    // Loads the kernel a key names; `need` says why a missing one stops the run
    // (nullptr: the kernel is optional). Returns the path, empty when absent.
    // A path the toolkit cannot take as it stands fails, as for the setup file.
    std::string loadKernel(const char* key, const char* need) const;
    // The frame a key names, known to the toolkit (perhaps through the frames
    // kernel `frameKey` names).
    std::string frame(const char* key, const char* frameKey) const;

    // Fails when any of `keys` is set: values this program does not support
    // for any value.
    void refuse(std::initializer_list<const char*> keys) const;

private:
    std::vector<std::string> rawTexts(const char* key) const;
    std::string m_path;
};

// Runs one program's work: its report or its failure goes to `out`, prefixed
// with the program's name; returns the exit code.
int runUtility(const char* program, std::ostream& out, const std::function<void()>& work);

// Upper case without the surrounding blanks: how keyword values compare.
std::string keyword(const std::string& value);
// The message for a value the program does not write kernels for.
std::string unsupported(const char* key, const std::string& value, const char* supported);

// Strict number: the whole field, finite ('D' exponents as in NAIF files);
// a subnormal value counts, one that underflows to nothing does not.
bool readNumber(const std::string& field, double* value);
// Why a field is no such number ("is no finite number", "is too large for
// a double"...); empty when it is one, which is then put in `value`.
std::string numberFault(const std::string& field, double* value);
// Fields of a line split at runs of blanks and tabs.
std::vector<std::string> splitBlanks(const std::string& line);
// The lines of a text file without their line ends; a line holding a NUL
// byte fails.
std::vector<std::string> readLines(const std::string& path, const char* what);

bool fileExists(const std::string& path);

// Fails unless `et` comes after the last of `earlier`: kernels need their
// records in increasing time order, one record a time.
void requireLater(const std::vector<double>& earlier, double et, const std::string& where);

// One segment of a DAF kernel (SPK or CK): its summary and the whole of its
// data array, in the toolkit's layout for the segment's type.
struct KernelSegment
{
    std::vector<double> times;  // the summary's doubles: the coverage
    std::vector<int> integers;  // the summary's integers before the data addresses
    std::vector<double> data;
};

// Why writing in the folder of `path` fails, found by a write of our own to
// `path` (created when absent, grown by a few records): "no space left on
// device in the folder ...", "file too large ...", a missing folder, no
// permission... Empty when that write succeeds. The toolkit reports a failed
// write only in its own terms, and errno is not kept through its calls.
std::string writeFailureCause(const std::string& path);

// The longest kernel path the programs make: the toolkit's 255 bytes, less
// what the temporary name of the kernel adds to it.
std::size_t longestKernelPathBytes();

// A kernel written under a temporary name in its final folder and given its
// name by publish(); dropped (file removed) when the object ends unpublished,
// or when SIGTERM, SIGINT or SIGHUP stops the program meanwhile.
class PendingKernel
{
public:
    // Fails when `finalPath` exists already, when it is longer than
    // longestKernelPathBytes(), or when it begins or ends with a blank (the
    // toolkit could not load the kernel by that name). Removes the
    // temporaries of the same output whose runs were killed.
    explicit PendingKernel(std::string finalPath);
    ~PendingKernel();
    PendingKernel(const PendingKernel&) = delete;
    PendingKernel& operator=(const PendingKernel&) = delete;

    const std::string& temporaryPath() const { return m_temporary; }
    // Closes the open kernel handle (if any) when the run fails midway.
    void setHandle(int handle) { m_handle = handle; }
    void closed() { m_handle = -1; }
    // Throws when a toolkit call since the last check failed: `step`, then the
    // cause in plain words when a write of the kernel failed (no space, size
    // limit, folder...), else the toolkit's message.
    void check(const std::string& step) const;
    // After the close: flushes the file to its disk and reads it back through
    // the toolkit; throws unless it holds just the one segment `written`,
    // every number as it was written.
    void verify(const KernelSegment& written) const;
    // Gives the file its final name; fails if a file of that name appeared meanwhile.
    void publish();

private:
    [[noreturn]] void fail(const std::string& step, const std::string& detail) const;

    std::string m_final;
    std::string m_temporary;
    int m_handle = -1;
    bool m_published = false;
};

// Comment lines for a kernel's comment area, made printable as the toolkit requires.
void addComments(int handle, const std::vector<std::string>& lines);

// UTC calendar form of an ephemeris time, for reports.
std::string utcText(double et);

} // namespace kernelutilities

#endif
