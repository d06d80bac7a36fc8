#include "spiceerrorprobe.h"

#include "spicetoolkit.h"

#include <string>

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
