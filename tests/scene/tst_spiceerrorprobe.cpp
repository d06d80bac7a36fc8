// The probe borrows the toolkit's process-wide error settings for one
// operation; whatever they were before, they must come back unchanged and
// with no failure left pending.
#include "spiceerrorprobe.h"
#include "spicetoolkit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string errorAction()
{
    char text[32] = {};
    erract_c("GET", sizeof text, text);
    return text;
}

std::string errorOutput()
{
    char text[128] = {};
    errprt_c("GET", sizeof text, text);
    return text;
}

TEST(SpiceErrorProbe, RestoresEverySettingItFound)
{
    const struct
    {
        const char* action;
        const char* output;
    } cases[] = {{"IGNORE", "NONE"}, {"RETURN", "NONE"}, {"RETURN", "SHORT, LONG"}, {"IGNORE", "ALL"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " / " + c.output);
        erract_c("SET", 0, const_cast<SpiceChar*>(c.action));
        errprt_c("SET", 0, const_cast<SpiceChar*>("NONE"));
        errprt_c("SET", 0, const_cast<SpiceChar*>(c.output));
        const std::string action = errorAction();
        const std::string output = errorOutput();
        {
            SpiceErrorProbe probe;
            EXPECT_EQ(errorAction(), "RETURN");
            // A failure inside the probe is seen by it and goes no further.
            SpiceDouble et = 0;
            str2et_c("not a time at all", &et);
            EXPECT_TRUE(probe.failed());
        }
        EXPECT_FALSE(failed_c()) << "a failure was left pending";
        EXPECT_EQ(errorAction(), action);
        EXPECT_EQ(errorOutput(), output);
        reset_c();
    }
    erract_c("SET", 0, const_cast<SpiceChar*>("IGNORE"));
}

} // namespace
