#include "spiceerrorprobe.h"

#include "kernelpoolhold.h"
#include "spicetoolkit.h"

namespace {
int probeDepth = 0; // GUI thread only, like every toolkit call here
}

SpiceErrorProbe::SpiceErrorProbe()
{
    m_outermost = probeDepth++ == 0;
    if (!m_outermost)
        return;
    erract_c("GET", sizeof m_savedAction, m_savedAction);
    errprt_c("GET", sizeof m_savedPrint, m_savedPrint);
    erract_c("SET", 0, const_cast<SpiceChar*>("RETURN"));
    errprt_c("SET", 0, const_cast<SpiceChar*>("NONE"));
}

SpiceErrorProbe::~SpiceErrorProbe()
{
    --probeDepth;
    if (!m_outermost)
        return;
    reset_c();
    // "GET" gives the items that were on, and an empty list when none was;
    // "SET" only switches items on and refuses an empty list (a failure that
    // would stay pending under "RETURN"), so start from none and add them.
    std::string print = "NONE";
    if (m_savedPrint[0] != '\0')
        print += std::string(", ") + m_savedPrint;
    errprt_c("SET", 0, const_cast<SpiceChar*>(print.c_str()));
    erract_c("SET", 0, m_savedAction);
}

bool SpiceErrorProbe::failed() const { return failed_c() != SPICEFALSE; }

const char* SpiceErrorProbe::shortMessage()
{
    static char msg[64];
    msg[0] = '\0';
    if (failed_c())
        getmsg_c("SHORT", sizeof msg, msg);
    return msg;
}

bool furnishWhole(const char* file, std::string* why)
{
    SpiceErrorProbe probe;
    if (probe.failed())
        return false; // an earlier failure is the caller's to see
    SpiceInt before = 0;
    ktotal_c("ALL", &before);
    // Counted even when refused: a text kernel's variables may have been
    // assigned before the toolkit stopped.
    noteKernelPoolChange();
    furnsh_c(file);
    if (!probe.failed())
        return true;
    if (why) {
        char longMessage[1841] = {};
        getmsg_c("LONG", sizeof longMessage, longMessage);
        *why = SpiceErrorProbe::shortMessage();
        if (longMessage[0] != '\0')
            *why += std::string(": ") + longMessage;
    }
    // Nothing had failed before furnsh_c, so clearing the flag hides no one
    // else's failure, and lets the unload run. Unloading a text kernel also
    // unloads the files it brought.
    reset_c();
    SpiceInt after = 0;
    ktotal_c("ALL", &after);
    if (after > before)
        unload_c(file);
    return false;
}

void unloadKernel(const char* file)
{
    noteKernelPoolChange();
    unload_c(file);
}
