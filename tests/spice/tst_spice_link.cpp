// Checks that our own declarations of the toolkit's calls match the library:
// a wrong prototype shows up here as a wrong value rather than in the GUI.
#include "spicetoolkit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {
const std::string data = QUILL_SHARED_DATA;

TEST(SpiceLink, ConstantsAndTimeConversion)
{
    EXPECT_NEAR(rpd_c() * dpr_c(), 1.0, 1e-15);
    EXPECT_NEAR(halfpi_c() * 2.0, pi_c(), 1e-15);

    furnsh_c((data + "/generic/naif0012.tls").c_str());
    SpiceDouble et = 1.0;
    utc2et_c("2000-01-01T11:58:55.816", &et);
    // The UTC string is ephemeris time 0, so et, seeded with 1.0, must be overwritten with a value
    // near zero; that needs the leap-second kernel loaded just above.
    EXPECT_NEAR(et, 0.0, 1e-3);

    // timout_c truncates, et2utc_c rounds: both facts the read-outs rely on.
    char text[64] = {};
    timout_c(0.0, "YYYY-MM-DDTHR:MN:SC ::UTC", sizeof text, text);
    EXPECT_STREQ(text, "2000-01-01T11:58:55");
    et2utc_c(0.0, "ISOC", 0, sizeof text, text);
    // ET 0 falls at 11:58:55.816 UTC, so truncation gives :55 while rounding to zero decimals
    // gives :56.
    EXPECT_STREQ(text, "2000-01-01T11:58:56");
    // Unloads every kernel so that later tests start from an empty pool.
    kclear_c();
}

TEST(SpiceLink, CellsAndCoverage)
{
    constexpr int room = 20;
    SpiceDouble storage[SPICE_CELL_CTRLSZ + room] = {};
    // The cell's data follows its control area of SPICE_CELL_CTRLSZ doubles; its size is room and
    // its cardinality starts at 0.
    SpiceCell cover{SPICE_DP, 0, room, 0, SPICETRUE, SPICEFALSE, SPICEFALSE, storage, storage + SPICE_CELL_CTRLSZ};
    spkcov_c((data + "/hayabusa/spk/st_2458542208_v.ale_0.bsp").c_str(), -130, &cover);
    ASSERT_EQ(wncard_c(&cover), 1);
    SpiceDouble left = 0, right = 0;
    wnfetd_c(&cover, 0, &left, &right);
    EXPECT_NEAR(left, 182502219.476, 1e-3);
    EXPECT_NEAR(right, 182502483.852, 1e-3);
}

TEST(SpiceLink, DskSegment)
{
    SpiceInt handle = 0;
    dasopr_c((data + "/shapes/itokawa_64q.bds").c_str(), &handle);
    SpiceDLADescr dla{};
    SpiceBoolean found = SPICEFALSE;
    dlabfs_c(handle, &dla, &found);
    ASSERT_TRUE(found);
    SpiceInt nv = 0, np = 0;
    dskz02_c(handle, &dla, &nv, &np);
    EXPECT_EQ(nv, 25350);
    EXPECT_EQ(np, 49152);
    SpiceInt n = 0;
    SpiceInt plate[1][3] = {};
    // Plate numbers start at 1; asks for one plate from plate 1, so its vertex numbers, also
    // one-based, are at least 1.
    dskp02_c(handle, &dla, 1, 1, &n, plate);
    EXPECT_EQ(n, 1);
    EXPECT_GE(plate[0][0], 1);
    dascls_c(handle);
}

TEST(SpiceLink, ErrorsCanBeDetectedWithoutPrinting)
{
    char saved[32] = {};
    erract_c("GET", sizeof saved, saved);
    // RETURN makes a failing call set the error flag and return instead of aborting; NONE prints
    // nothing.
    erract_c("SET", 0, const_cast<char*>("RETURN"));
    errprt_c("SET", 0, const_cast<char*>("NONE"));
    SpiceDouble pos[3] = {}, lt = 0;
    spkpos_c("NO_SUCH_BODY", 0.0, "J2000", "NONE", "SUN", pos, &lt);
    EXPECT_TRUE(failed_c());
    // Clears the flag, without which later calls return at once in RETURN mode.
    reset_c();
    EXPECT_FALSE(failed_c());
    erract_c("SET", 0, saved);
}
} // namespace
