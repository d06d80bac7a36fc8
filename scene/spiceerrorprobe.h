#ifndef SPICEERRORPROBE_H
#define SPICEERRORPROBE_H

// The application runs the toolkit under the error action "IGNORE", where a
// failing call prints nothing, sets no flag and leaves its outputs as they
// were. Code that must know whether its calls worked opens a probe around
// them: while it lives the action is "RETURN" with error output off, so
// failures are flagged (and later calls skip their work); when the outermost
// probe ends the flag is cleared and the previous action and output list come
// back. Probes nest: an inner probe leaves the flag for the outer one.
#include <string>

class SpiceErrorProbe
{
public:
    SpiceErrorProbe();
    ~SpiceErrorProbe();
    SpiceErrorProbe(const SpiceErrorProbe&) = delete;
    SpiceErrorProbe& operator=(const SpiceErrorProbe&) = delete;

    // True when any toolkit call since the outermost probe opened has failed.
    bool failed() const;
    // The toolkit's short message of the failure ("SPICE(SPKINSUFFDATA)"), empty when none.
    static const char* shortMessage();

private:
    char m_savedAction[32] = {};
    char m_savedPrint[128] = {};
    bool m_outermost = false;
};

// Loads a kernel with furnsh_c and says whether the toolkit took all of it.
// A text kernel naming other files (KERNELS_TO_LOAD) is loaded one file at a
// time, and when one fails the toolkit stops there with the text kernel and
// the files before it still loaded; those are unloaded again, so a refused
// kernel leaves the pool as it found it. On failure `why` (when given) holds
// the toolkit's short message and, after a colon, its long one, which names
// a file a text kernel brought and the text kernel itself.
bool furnishWhole(const char* file, std::string* why = nullptr);

// unload_c, counted as a change of the pool (see kernelpoolhold.h).
void unloadKernel(const char* file);

#endif
