#include "spiceerrorprobe.h"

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
    errprt_c("SET", 0, m_savedPrint);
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
