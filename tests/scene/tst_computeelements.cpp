// The scene conventions (frame, half turn, roundings, attitude folding) and the
// geometry on the real Hayabusa kernels.
#include "computeelements.h"
#include "spicetoolkit.h"

#include "../support/hayabusadata.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Clears every loaded kernel and the pool before loading, so frames or bodies left by an earlier
// test (such as the synthetic HAYABUSA_HP) cannot mix with the real ones. It then furnishes each
// file that hayabusa::bothImages lists, with dataPath resolving each name.
void loadHayabusa()
{
    kclear_c();
    for (const char* k : hayabusa::bothImages())
        furnsh_c(hayabusa::dataPath(k).c_str());
}

// Reads only as many elements of got as want lists, so got must hold at least that many. Each
// failure message names the vector and the index that differed.
void expectVec(const SpiceDouble* got, std::initializer_list<double> want, double tol, const char* what)
{
    int i = 0;
    for (double w : want) {
        EXPECT_NEAR(got[i], w, tol) << what << "[" << i << "]";
        ++i;
    }
}

// Every output a caller hands to the operations, filled with values that no
// rounding or negation leaves as they are (and no toolkit call computes).
struct Outputs
{
    // Filled by computePos.
    SpiceDouble sun[3], earth[3], sc[3], target[3];
    // Filled by computeAttitude: two unit vectors and three angles in degrees.
    SpiceDouble boresight[3], up[3], roll, pitch, yaw;
    // Filled by computeBoresightAndUpInstfromInput; bounds has room for five corners of three
    // components each.
    SpiceDouble handBoresight[3], handUp[3], bounds[5][3];
    SpiceDouble phase, incidence, emission;
    // Written by computeIllum to report whether the boresight met the target.
    SpiceBoolean found;
    GLfloat matrix[16];

    // Each slot takes the next value of one running sum, so no two slots are equal and every value
    // carries many digits. Any rounding, negation or copy from another slot therefore shows as a
    // change. The sum starts at 0.123456789 and grows by 1.000000321 per slot: sun[0] =
    // 1.12345711, sun[1] = 2.123457431, and so on.
    Outputs()
    {
        double v = 0.123456789;
        for (SpiceDouble* d : {sun, earth, sc, target, boresight, up, handBoresight, handUp})
            for (int i = 0; i < 3; ++i)
                d[i] = (v += 1.000000321);
        // The bounds are negated, so they differ in sign from everything else as well.
        for (auto& b : bounds)
            for (SpiceDouble& d : b)
                d = -(v += 1.000000321);
        for (SpiceDouble* d : {&roll, &pitch, &yaw, &phase, &incidence, &emission})
            *d = (v += 1.000000321);
        // 7 is neither SPICETRUE nor SPICEFALSE, so any write of a toolkit boolean changes it.
        found = 7;
        // The GL matrix continues the same sequence, narrowed to float.
        for (GLfloat& m : matrix)
            m = GLfloat(v += 1.000000321);
    }

    // Runs all five operations on one instance. computeAttitude goes before computeIllum because
    // computeIllum uses the fovBoresight that computeAttitude leaves in the instance; the
    // BoresightThatMissesGivesZeroAngles test depends on this. The hand-set call reuses the angles
    // computeAttitude has just written.
    void computeAll(computeElements& ce, double et)
    {
        ce.computePos("HAYABUSA", "ITOKAWA", et, sun, earth, sc, target);
        ce.computeAttitude(-130102, "HAYABUSA_HP", et, boresight, up, &roll, &pitch, &yaw);
        // The empty string is passed as the instrument name; only the numeric id and the three
        // angles describe the instrument here.
        ce.computeBoresightAndUpInstfromInput("", -130102, roll, pitch, yaw, handBoresight, handUp, bounds);
        ce.computeIllum("HAYABUSA", -130102, et, "ITOKAWA", &phase, &incidence, &emission, &found);
        ce.compTargetRotateMatrix("ITOKAWA", "HAYABUSA_HP", et, matrix);
    }
};

// The outputs and the fields the operations keep between calls, as numbers.
std::vector<double> numbers(const Outputs& o, const computeElements& ce)
{
    // Flattens everything into one vector, so a single EXPECT_EQ compares every output and every
    // kept field at once.
    std::vector<double> all;
    // The generic lambda takes both SpiceDouble and GLfloat pointers. Each float widens to double
    // exactly, so the comparison stays exact.
    const auto add = [&all](const auto* v, int n) { all.insert(all.end(), v, v + n); };
    for (const SpiceDouble* d : {o.sun, o.earth, o.sc, o.target, o.boresight, o.up, o.handBoresight, o.handUp})
        add(d, 3);
    // The 5 × 3 bounds array is contiguous, so its 15 values are read from the first element on.
    add(&o.bounds[0][0], 15);
    for (SpiceDouble d : {o.roll, o.pitch, o.yaw, o.phase, o.incidence, o.emission})
        all.push_back(d);
    all.push_back(o.found);
    add(o.matrix, 16);
    // The fields the instance keeps between calls are included as well. A failed call must leave
    // them as they were, just like the caller's outputs. fovFrame is a string, so the tests
    // compare it on its own.
    add(ce.fovBoresight, 3);
    all.push_back(ce.fovBoundsCount);
    add(&ce.fovBounds[0][0], 15);
    add(&ce.rotation[0][0], 9);
    return all;
}

// Shared base for tests that call the toolkit: it sets the error action before each test and
// unloads all kernels after each one.
class GeometryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // erract_c takes a writable buffer, hence the array rather than a string literal. IGNORE
        // keeps a toolkit error from ending the test process, so the tests can check how
        // computeElements reports the error.
        char action[] = "IGNORE";
        erract_c("SET", 0, action);
    }
    // kclear_c unloads all kernels and clears the pool, so the next test starts empty.
    void TearDown() override { kclear_c(); }
};

// --- Conventions that need no kernels -------------------------------------

TEST(Conventions, RoundingIsHalfAwayFromZero)
{
    // Each case lists a value, a number of decimal digits and the expected result. Exact halves go
    // away from zero (2.5 to 3, -2.5 to -3). For 10.0004 at three digits, 10000.4 becomes 10000,
    // which is 10.0. For -1.0006, -1000.6 becomes -1001, which is -1.001. The value near 1.5e8
    // checks that scaling a large number keeps it whole.
    struct Case { double v; int digits; double want; };
    const Case cases[] = {
        {2.5, 0, 3.0},   {-2.5, 0, -3.0},     {2.4999, 0, 2.0},      {10.0004, 3, 10.0},
        {-1.0006, 3, -1.001}, {0.123455, 5, 0.12346}, {-0.000004, 5, -0.0}, {150000000.4, 0, 150000000.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(computeElements::roundTo(c.v, c.digits), c.want) << c.v << " to " << c.digits;
}

// Every pair agrees with 180 - x for x >= 0 and -180 - x for x < 0. For example 30 gives 150 and
// -179.5 gives -0.5. Applying the map twice returns x, so both directions are checked.
TEST(Conventions, RollFoldingIsItsOwnInverse)
{
    struct Case { double x; double roll; };
    const Case cases[] = {{30, 150}, {-30, -150}, {0, 180}, {180, 0}, {-179.5, -0.5}, {90, 90}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(computeElements::foldRoll(c.x), c.roll) << c.x;
        EXPECT_DOUBLE_EQ(computeElements::foldRoll(c.roll), c.x) << c.roll;
    }
}

TEST(Conventions, IdentityRotationGivesRoll180Pitch0YawMinus90)
{
    const SpiceDouble identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // pitch starts at 1 rather than 0, so a call that fails to write it cannot pass.
    SpiceDouble roll = 0, pitch = 1, yaw = 0;
    computeElements::rotationToAngles(identity, &roll, &pitch, &yaw);
    EXPECT_NEAR(roll, 180.0, 1e-12);
    EXPECT_NEAR(pitch, 0.0, 1e-12);
    EXPECT_NEAR(yaw, -90.0, 1e-12);
}

TEST(Conventions, AnglesRoundTripThroughRotation)
{
    // Rolls of both signs near 0 and near ±180, and pitches inside (-90, 90), where the angles of
    // a rotation are unique, so the way back must give the same three numbers.
    const double angles[][3] = {{150, 10, -80}, {-150, -20, 30}, {179, 0.5, -90}, {-1, 45, -170}, {0.25, -60, 60}};
    for (const auto& a : angles) {
        SpiceDouble r[3][3];
        computeElements::anglesToRotation(a[0], a[1], a[2], r);
        SpiceDouble roll = 0, pitch = 0, yaw = 0;
        computeElements::rotationToAngles(r, &roll, &pitch, &yaw);
        EXPECT_NEAR(roll, a[0], 1e-9);
        EXPECT_NEAR(pitch, a[1], 1e-9);
        EXPECT_NEAR(yaw, a[2], 1e-9);
    }
}

TEST(Conventions, DistanceIsEuclidean)
{
    computeElements ce;
    // The difference is (3, 4, 0), and its length is 5.
    SpiceDouble a[3] = {1, 2, 3}, b[3] = {4, 6, 3};
    EXPECT_DOUBLE_EQ(ce.computeDistance(a, b), 5.0);
}

// --- A synthetic system whose numbers are known exactly --------------------
//
// "HAYABUSA_HP" is defined here as J2000 itself, a target TESTROID with a
// body-fixed frame turned a quarter turn about z, and constant positions
// written into a type 9 SPK, so every convention can be checked by hand.
class SyntheticSystem : public GeometryTest
{
protected:
    // A member of the fixture, so the kernel files outlive SetUp and are deleted only after
    // TearDown has unloaded them.
    QTemporaryDir dir;

    void SetUp() override
    {
        GeometryTest::SetUp();
        // Unloads everything first, so only the synthetic definitions below are present.
        kclear_c();
        ASSERT_TRUE(dir.isValid());
        // The toolkit takes a plain char path, so the path is kept as local 8-bit bytes for both
        // the write and furnsh_c.
        const QByteArray tk = dir.filePath("synthetic.tf").toLocal8Bit();
        QFile f(QString::fromLocal8Bit(tk));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
        // HAYABUSA_HP is a fixed (class 4) frame equal to J2000. TESTROID_FIXED is turned 90
        // degrees about z through 3-1-3 angles. TESTCAM has a rectangular field of view along +z
        // with corners at ±0.1 and an up vector of (0, -1, 0). TESTCAM_NOUP has a circular field
        // of view with a tilted boresight and no UPVECTOR. Both are given in HAYABUSA_HP.
        f.write("KPL/FK\n\\begindata\n"
                "NAIF_BODY_NAME += ( 'TESTROID', 'TESTCRAFT', 'TESTCAM', 'TESTCAM_NOUP' )\n"
                "NAIF_BODY_CODE += ( 1000001, -999, -999001, -999002 )\n"
                "FRAME_HAYABUSA_HP = 1400001\n"
                "FRAME_1400001_NAME = 'HAYABUSA_HP'\n"
                "FRAME_1400001_CLASS = 4\n"
                "FRAME_1400001_CLASS_ID = 1400001\n"
                "FRAME_1400001_CENTER = 1000001\n"
                "TKFRAME_1400001_RELATIVE = 'J2000'\n"
                "TKFRAME_1400001_SPEC = 'MATRIX'\n"
                "TKFRAME_1400001_MATRIX = ( 1 0 0 0 1 0 0 0 1 )\n"
                "FRAME_TESTROID_FIXED = 1400002\n"
                "FRAME_1400002_NAME = 'TESTROID_FIXED'\n"
                "FRAME_1400002_CLASS = 4\n"
                "FRAME_1400002_CLASS_ID = 1400002\n"
                "FRAME_1400002_CENTER = 1000001\n"
                "TKFRAME_1400002_RELATIVE = 'J2000'\n"
                "TKFRAME_1400002_SPEC = 'ANGLES'\n"
                "TKFRAME_1400002_UNITS = 'DEGREES'\n"
                "TKFRAME_1400002_AXES = ( 3, 1, 3 )\n"
                "TKFRAME_1400002_ANGLES = ( 90, 0, 0 )\n"
                "INS-999001_FOV_FRAME = 'HAYABUSA_HP'\n"
                "INS-999001_FOV_SHAPE = 'RECTANGLE'\n"
                "INS-999001_BORESIGHT = ( 0 0 1 )\n"
                "INS-999001_FOV_CLASS_SPEC = 'CORNERS'\n"
                "INS-999001_FOV_BOUNDARY_CORNERS = ( 0.1 0.1 1  -0.1 0.1 1  -0.1 -0.1 1  0.1 -0.1 1 )\n"
                "INS-999001_UPVECTOR = ( 0 -1 0 )\n"
                "INS-999002_FOV_FRAME = 'HAYABUSA_HP'\n"
                "INS-999002_FOV_SHAPE = 'CIRCLE'\n"
                "INS-999002_BORESIGHT = ( 0 0.6 0.8 )\n"
                "INS-999002_FOV_CLASS_SPEC = 'CORNERS'\n"
                "INS-999002_FOV_BOUNDARY_CORNERS = ( 0.1 0 1 )\n"
                "\\begintext\n");
        f.close();
        // Loads the text kernel into the pool before the SPK, whose segments name body codes
        // defined here.
        furnsh_c(tk.constData());

        const QByteArray spk = dir.filePath("synthetic.bsp").toLocal8Bit();
        SpiceInt handle = 0;
        // Creates a new SPK file and reserves no comment records.
        spkopn_c(spk.constData(), "synthetic", 0, &handle);
        // The coverage of ±1e9 seconds includes the epoch 0.0 that every synthetic test uses.
        const SpiceDouble epochs[2] = {-1e9, 1e9};
        // Each segment is type 9 of degree 1, with two equal states and zero velocity.
        // Interpolating between them gives the same position at any covered epoch. Positions are
        // relative to TESTROID (1000001) in J2000.
        const auto segment = [&](SpiceInt body, double x, double y, double z) {
            const SpiceDouble states[2][6] = {{x, y, z, 0, 0, 0}, {x, y, z, 0, 0, 0}};
            spkw09_c(handle, body, 1000001, "J2000", -1e9, 1e9, "fixed", 1, 2, states, epochs);
        };
        // The spacecraft; its x carries a fourth decimal that rounding must remove.
        segment(-999, 10.0004, 20, 30);
        // The Sun (10), far enough away that its x keeps a fraction at a magnitude near 1.5e8.
        segment(10, 150000000.4, 2.6, 3.6);
        // The Earth (399).
        segment(399, 1.4, 2.6, 3.6);
        // The file must be closed before furnsh_c can load it.
        spkcls_c(handle);
        furnsh_c(spk.constData());
    }
};

TEST_F(SyntheticSystem, PositionsFollowTheSceneConvention)
{
    computeElements ce;
    // target starts at 9s, so the zero-tolerance check proves the target is written as the exact
    // origin.
    SpiceDouble sun[3], earth[3], sc[3], target[3] = {9, 9, 9};
    ce.computePos("TESTCRAFT", "TESTROID", 0.0, sun, earth, sc, target);
    // Checked first, so a toolkit failure is reported as such rather than as a list of wrong
    // numbers.
    ASSERT_TRUE(ce.lastCallValid());
    expectVec(target, {0, 0, 0}, 0, "target");
    // (10.0004, 20, 30) with x and y negated, a half turn about z, and rounded to three decimals
    // gives (-10, -20, 30).
    expectVec(sc, {-10, -20, 30}, 1e-12, "spacecraft");
    // The tolerance allows for a magnitude of 1.5e8, where neighbouring doubles are about 3e-8
    // apart.
    expectVec(sun, {-150000000.4, -3, 3.6}, 1e-6, "sun");
    // (1.4, 2.6, 3.6) comes out as (-1, -3, 3.6): x and y negated and rounded to whole numbers, z
    // kept.
    expectVec(earth, {-1, -3, 3.6}, 1e-12, "earth");
}

TEST_F(SyntheticSystem, InstrumentAlignedWithTheViewFrame)
{
    computeElements ce;
    SpiceDouble boresight[3], up[3], roll = 0, pitch = 0, yaw = 0;
    ce.computeAttitude(-999001, "HAYABUSA_HP", 0.0, boresight, up, &roll, &pitch, &yaw);
    ASSERT_TRUE(ce.lastCallValid());
    // The field of view is defined in HAYABUSA_HP itself, so the instrument-to-view rotation is
    // the identity. These are the same angles the identity test above expects.
    EXPECT_NEAR(roll, 180, 1e-9);
    EXPECT_NEAR(pitch, 0, 1e-9);
    EXPECT_NEAR(yaw, -90, 1e-9);
    // The half turn about z leaves (0, 0, 1) unchanged, hence zero tolerance.
    expectVec(boresight, {0, 0, 1}, 0, "boresight");
    // (0, -1, 0) turned a quarter turn in x-y: (y, -x).
    expectVec(up, {-1, 0, 0}, 0, "up");
    EXPECT_STREQ(ce.fovFrame, "HAYABUSA_HP");
    // The four corners of the rectangle in the frame kernel.
    EXPECT_EQ(ce.fovBoundsCount, 4);

    // The same angles set by hand give the same pointing; the up vector's z is
    // negated by the hand-set form, and the bounds turn with the boresight.
    SpiceDouble hb[3], hu[3], bounds[5][3];
    // The angles just returned are fed back in. The up vector's z is 0 here, so its negation
    // cannot show; the next test has a non-zero z.
    ce.computeBoresightAndUpInstfromInput("TESTCAM", -999001, roll, pitch, yaw, hb, hu, bounds);
    ASSERT_TRUE(ce.lastCallValid());
    expectVec(hb, {0, 0, 1}, 1e-12, "hand-set boresight");
    expectVec(hu, {-1, 0, 0}, 1e-12, "hand-set up");
    // Corner (0.1, 0.1, 1) with x and y negated becomes (-0.1, -0.1, 1), and corner (0.1, -0.1, 1)
    // becomes (-0.1, 0.1, 1).
    expectVec(bounds[0], {-0.1, -0.1, 1}, 1e-12, "bound 0");
    expectVec(bounds[3], {-0.1, 0.1, 1}, 1e-12, "bound 3");
}

TEST_F(SyntheticSystem, MissingUpVectorIsMinusYPerpendicularToTheBoresight)
{
    // Boresight (0, 0.6, 0.8) in a frame aligned with the view's: -y less its
    // part along the boresight is (0, -1, 0) + 0.6 (0, 0.6, 0.8) = (0, -0.64,
    // 0.48), of length 0.8, so (0, -0.8, 0.6); a quarter turn in x-y gives (-0.8, 0, 0.6).
    computeElements ce;
    // up starts at 7s, so a value left unwritten cannot match the expected one.
    SpiceDouble boresight[3], up[3] = {7, 7, 7}, roll, pitch, yaw;
    ce.computeAttitude(-999002, "HAYABUSA_HP", 0.0, boresight, up, &roll, &pitch, &yaw);
    ASSERT_TRUE(ce.lastCallValid());
    expectVec(up, {-0.8, 0, 0.6}, 1e-12, "up");
    // The boresight takes the half turn, (x, y, z) to (-x, -y, z), while the up vector takes the
    // quarter turn.
    expectVec(boresight, {0, -0.6, 0.8}, 1e-12, "boresight");
}

// Near the frame's y axis the frame's -y cannot give an up vector (it lies
// along the boresight, or nearly), so an instrument without an UPVECTOR whose
// boresight is within about 8 degrees of +y or -y takes the frame's +x made
// perpendicular to the boresight. Worked by hand in a frame aligned with the
// view's; the view's up is the instrument's (x, y, z) turned to (y, -x, z),
// the hand-set form negating z as well.
TEST_F(SyntheticSystem, MissingUpVectorNearTheYAxisComesFromX)
{
    struct Row {
        const char* name;
        double boresight[3];
        double up[3]; // instrument frame
    };
    // 1 - 0.995² = 0.009975, so the boresight (0, 0.995, tilt) has unit length.
    const double tilt = std::sqrt(1.0 - 0.995 * 0.995); // 0.0998749: 5.7 degrees off the axis
    const double wide = std::sqrt(1.0 - 0.98 * 0.98);   // 0.1989975: 11.5 degrees off
    // The length of (0.995, 0.1), used to make the expected up vector a unit vector.
    const double norm = std::sqrt(0.995 * 0.995 + 0.1 * 0.1);
    const Row rows[] = {
        {"along +y", {0, 1, 0}, {1, 0, 0}},
        {"along -y", {0, -1, 0}, {1, 0, 0}},
        {"5.7 degrees from +y towards +z: x is already perpendicular", {0, 0.995, tilt}, {1, 0, 0}},
        // x less its part along (0.1, -0.995, 0) is along (0.995, 0.1, 0).
        {"5.7 degrees from -y towards +x", {0.1, -0.995, 0}, {0.995 / norm, 0.1 / norm, 0}},
        // Outside the band -y serves: less its part along the boresight it is along (0, -wide, 0.98).
        {"11.5 degrees from +y towards +z", {0, 0.98, wide}, {0, -wide, 0.98}},
    };
    // The id is decremented before use, so the first row is instrument -999101. Each row defines
    // its own instrument, so no pool entry from one row is read by the next.
    int id = -999100;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        --id;
        // For example "INS-999101", the prefix of the pool names that describe the instrument.
        const QByteArray prefix = "INS" + QByteArray::number(id);
        // Arrays rather than pointers, so sizeof counts the terminating null, which the string
        // length given to pcpool_c includes.
        const char frame[] = "HAYABUSA_HP", circle[] = "CIRCLE", corners[] = "CORNERS";
        pcpool_c((prefix + "_FOV_FRAME").constData(), 1, sizeof frame, frame);
        pcpool_c((prefix + "_FOV_SHAPE").constData(), 1, sizeof circle, circle);
        pcpool_c((prefix + "_FOV_CLASS_SPEC").constData(), 1, sizeof corners, corners);
        pdpool_c((prefix + "_BORESIGHT").constData(), 3, row.boresight);
        // A circle takes a single boundary vector, and the boresight itself serves.
        pdpool_c((prefix + "_FOV_BOUNDARY_CORNERS").constData(), 3, row.boresight);

        // A fresh instance per row, so no field kept from the previous row's instrument can carry
        // over.
        computeElements ce;
        SpiceDouble boresight[3], up[3] = {7, 7, 7}, roll, pitch, yaw;
        ce.computeAttitude(id, "HAYABUSA_HP", 0.0, boresight, up, &roll, &pitch, &yaw);
        ASSERT_TRUE(ce.lastCallValid());
        // The boresight is checked under the half turn, (x, y, z) to (-x, -y, z).
        expectVec(boresight, {-row.boresight[0], -row.boresight[1], row.boresight[2]}, 1e-5, "boresight");
        // The up vector is checked under the quarter turn, (x, y, z) to (y, -x, z).
        expectVec(up, {row.up[1], -row.up[0], row.up[2]}, 1e-5, "up");

        SpiceDouble handBoresight[3], handUp[3] = {7, 7, 7}, bounds[5][3];
        // Roll 180, pitch 0 and yaw -90 are the angles of the identity rotation, so the hand-set
        // form sees the instrument aligned with the view.
        ce.computeBoresightAndUpInstfromInput("", id, 180, 0, -90, handBoresight, handUp, bounds);
        ASSERT_TRUE(ce.lastCallValid());
        expectVec(handUp, {row.up[1], -row.up[0], -row.up[2]}, 1e-5, "hand-set up");
    }
}

TEST_F(SyntheticSystem, TargetRotationIsColumnMajorForGl)
{
    computeElements ce;
    GLfloat m[16];
    ce.compTargetRotateMatrix("TESTROID", "HAYABUSA_HP", 0.0, m);
    ASSERT_TRUE(ce.lastCallValid());
    // GL reads the 16 values column by column: read so, they must be the
    // body-fixed-to-view rotation, not its transpose.
    SpiceDouble r[3][3];
    // The toolkit's own rotation from the body-fixed frame to the view frame is the reference.
    pxform_c("TESTROID_FIXED", "HAYABUSA_HP", 0.0, r);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            EXPECT_NEAR(m[col * 4 + row], r[row][col], 1e-7) << row << "," << col;
    // The quarter turn about z puts ±1 in row 1, column 0. The identity, or a dropped frame
    // rotation, would leave 0 there.
    EXPECT_NEAR(std::fabs(m[1]), 1.0f, 1e-7) << "the quarter turn about z must show";
    // The 4 × 4 matrix is homogeneous: its corner is 1.
    EXPECT_FLOAT_EQ(m[15], 1.0f);
    // The last row and last column outside the corner sum to zero, as they do when every one of
    // them is zero.
    EXPECT_FLOAT_EQ(m[3] + m[7] + m[11] + m[12] + m[13] + m[14], 0.0f);
}

TEST_F(SyntheticSystem, CameraConstantsWithoutPixelSize)
{
    // -7 cannot be a real pixel size, so the value can show whether the destination was written.
    SpiceDouble center[2] = {-1, -1}, samplesLines[2] = {-1, -1}, pixelSize = -7, focal = -1;
    // Returns 0 while the pool holds none of the camera constants.
    EXPECT_EQ(get_cam_info(-999001, center, samplesLines, &pixelSize, &focal), 0);
    EXPECT_EQ(pixelSize, -7);

    const SpiceDouble c[2] = {511.5, 511.5}, s = 1024, l = 1024, fl = 0.1208;
    // Supplies every constant except a pixel size; with these present the call returns 1.
    pdpool_c("INS-999001_CENTER", 2, c);
    pdpool_c("INS-999001_PIXEL_SAMPLES", 1, &s);
    pdpool_c("INS-999001_PIXEL_LINES", 1, &l);
    pdpool_c("INS-999001_FOCAL_LENGTH", 1, &fl);
    EXPECT_EQ(get_cam_info(-999001, center, samplesLines, &pixelSize, &focal), 1);
    EXPECT_EQ(center[0], 511.5);
    EXPECT_EQ(samplesLines[1], 1024);
    EXPECT_EQ(focal, 0.1208);
    EXPECT_EQ(pixelSize, -7) << "a missing pixel size leaves the destination alone";
}

// --- The real Hayabusa kernels ---------------------------------------------
//
// Expected values were made once with the venv's spiceypy (CSPICE N0067) on
// the same kernels: spkpos_c in HAYABUSA_HP with observer ITOKAWA, getfov_c,
// pxform_c(instrument frame -> HAYABUSA_HP), m2eul_c(1,2,3), sincpt_c and
// ilumin_c ("Ellipsoid", IAU_ITOKAWA, LT+S, observer HAYABUSA), with the
// half turn, roundings and roll folding applied by hand in Python. NIRS
// (-130200) has no UPVECTOR in its kernel: its up vector is the frame's -y
// made perpendicular to the boresight (vperp, then unit length), turned by
// the same pxform and the quarter turn (x, y) -> (y, -x).
struct RealCase
{
    // NAIF instrument id and ephemeris time in seconds past J2000.
    int inst;
    double et;
    double sc[3], sun[3], earth[3], boresight[3], up[3];
    double roll, pitch, yaw, phase, incidence, emission;
};

// Two epochs for each instrument, 600 seconds apart.
const RealCase realCases[] = {
    {-130102, 182502300.0, {-1.406, 0.207, 8.756}, {-25054173.873913, 0, 152772355.854535}, {0, 0, 299876790.801},
     {0.16211, -0.00994, -0.98672}, {-0.00200, -0.98677, -0.16214}, -0.577430467, -9.329527750, 0.208083173,
     0.569492462, 68.503481726, 67.934181738},
    {-130102, 182502900.0, {-1.406, 0.209, 8.756}, {-25053621.975884, 0, 152768912.136406}, {0, 0, 299873135.345},
     {0.16266, -0.01748, -0.98653}, {-0.00193, -0.98667, -0.16271}, -1.015172691, -9.361038753, 0.275814529,
     1.002178121, 36.602762203, 35.683155750},
    {-130200, 180485900.0, {-0.143, -0.115, 17.143}, {-24746493.200318, 0, 166295155.757614}, {0, 0, 314458929.574},
     {0.00157, 0.00127, -1.00000}, {-0.01537, 0.99988, 0.00159}, 0.072975178, -0.090235498, -180.880766689, 8.379767189, 62.500639056,
     64.068293811},
    {-130200, 180486500.0, {-0.143, -0.115, 17.157}, {-24747253.677463, 0, 166290679.255340}, {0, 0, 314454037.507},
     {0.00155, 0.00119, -1.00000}, {-0.01593, 0.99987, 0.00157}, 0.068230833, -0.089088314, -180.912889269, 8.381355359, 62.153971503,
     63.719663958},
};

class RealKernels : public GeometryTest
{
protected:
    void SetUp() override
    {
        GeometryTest::SetUp();
        // Loads the kernels after the base SetUp, so the IGNORE action is already set when the
        // files are read.
        loadHayabusa();
    }
};

TEST_F(RealKernels, OneFrameMatchesTheToolkit)
{
    for (const RealCase& c : realCases) {
        SCOPED_TRACE(testing::Message() << "instrument " << c.inst << " at ET " << c.et);
        computeElements ce;
        SpiceDouble sun[3], earth[3], sc[3], target[3];
        ce.computePos("HAYABUSA", "ITOKAWA", c.et, sun, earth, sc, target);
        ASSERT_TRUE(ce.lastCallValid());
        // The positions are written with few decimals (the synthetic test shows three for the
        // spacecraft), so each tolerance only has to cover the scale of its vector.
        expectVec(sc, {c.sc[0], c.sc[1], c.sc[2]}, 1e-9, "spacecraft");
        expectVec(sun, {c.sun[0], c.sun[1], c.sun[2]}, 1e-5, "sun");
        expectVec(earth, {c.earth[0], c.earth[1], c.earth[2]}, 1e-3, "earth");
        expectVec(target, {0, 0, 0}, 0, "target");

        // up starts at zero, so a component left unwritten would differ from the non-zero expected
        // values.
        SpiceDouble boresight[3], up[3] = {0, 0, 0}, roll, pitch, yaw;
        ce.computeAttitude(c.inst, "HAYABUSA_HP", c.et, boresight, up, &roll, &pitch, &yaw);
        ASSERT_TRUE(ce.lastCallValid());
        expectVec(boresight, {c.boresight[0], c.boresight[1], c.boresight[2]}, 1e-12, "boresight");
        expectVec(up, {c.up[0], c.up[1], c.up[2]}, 1e-12, "up");
        EXPECT_NEAR(roll, c.roll, 1e-8);
        EXPECT_NEAR(pitch, c.pitch, 1e-8);
        EXPECT_NEAR(yaw, c.yaw, 1e-8);

        SpiceDouble phase, incidence, emission;
        SpiceBoolean found = SPICEFALSE;
        // Runs on the same instance after computeAttitude, whose kept fovBoresight supplies the
        // pointing.
        ce.computeIllum("HAYABUSA", c.inst, c.et, "ITOKAWA", &phase, &incidence, &emission, &found);
        ASSERT_TRUE(ce.lastCallValid());
        ASSERT_TRUE(found);
        EXPECT_NEAR(phase, c.phase, 1e-7);
        EXPECT_NEAR(incidence, c.incidence, 1e-7);
        EXPECT_NEAR(emission, c.emission, 1e-7);

        GLfloat m[16];
        ce.compTargetRotateMatrix("ITOKAWA", "HAYABUSA_HP", c.et, m);
        // Only validity is checked here; the layout of the matrix is checked on the synthetic
        // system.
        EXPECT_TRUE(ce.lastCallValid());
    }
}

TEST_F(RealKernels, BoresightThatMissesGivesZeroAngles)
{
    computeElements ce;
    SpiceDouble boresight[3], up[3], roll, pitch, yaw;
    ce.computeAttitude(-130102, "HAYABUSA_HP", 182502300.0, boresight, up, &roll, &pitch, &yaw);
    ASSERT_TRUE(ce.lastCallValid());
    // Negates the boresight kept in the instance. The following computeIllum must use this field,
    // because no new attitude is computed.
    for (double& v : ce.fovBoresight)
        v = -v; // look away from the asteroid
    // Non-zero starting values and found = SPICETRUE ensure that the zeros and the false below
    // were actually written.
    SpiceDouble phase = 1, incidence = 1, emission = 1;
    SpiceBoolean found = SPICETRUE;
    ce.computeIllum("HAYABUSA", -130102, 182502300.0, "ITOKAWA", &phase, &incidence, &emission, &found);
    EXPECT_TRUE(ce.lastCallValid());
    EXPECT_FALSE(found);
    EXPECT_EQ(phase, 0);
    EXPECT_EQ(incidence, 0);
    EXPECT_EQ(emission, 0);
}

TEST_F(RealKernels, AFailedOperationLeavesEveryOutputAsItWas)
{
    // Epochs the kernels do not cover: between the AMICA slices, long after
    // them, and a day of neither image.
    SpiceDouble notCovered = 0;
    // Converting a UTC string needs the leapseconds data that the fixture's kernels provide.
    utc2et_c("2005-09-30T11:58:56", &notCovered);
    const double good = 182502300.0;

    struct Case
    {
        std::string what;
        std::function<void(computeElements&, Outputs&)> call;
    };
    std::vector<Case> cases;
    for (double et : {182502600.0, 400000000.0, notCovered}) {
        const std::string at = " at ET " + std::to_string(et);
        // Each lambda captures et by value, because the closures are called after the loop has
        // moved on.
        cases.push_back({"positions" + at, [et](computeElements& ce, Outputs& o) {
                             ce.computePos("HAYABUSA", "ITOKAWA", et, o.sun, o.earth, o.sc, o.target);
                         }});
        cases.push_back({"attitude" + at, [et](computeElements& ce, Outputs& o) {
                             ce.computeAttitude(-130102, "HAYABUSA_HP", et, o.boresight, o.up, &o.roll, &o.pitch,
                                                &o.yaw);
                         }});
        cases.push_back({"illumination" + at, [et](computeElements& ce, Outputs& o) {
                             ce.computeIllum("HAYABUSA", -130102, et, "ITOKAWA", &o.phase, &o.incidence,
                                             &o.emission, &o.found);
                         }});
        cases.push_back({"target rotation" + at, [et](computeElements& ce, Outputs& o) {
                             ce.compTargetRotateMatrix("ITOKAWA", "HAYABUSA_HP", et, o.matrix);
                         }});
    }
    cases.push_back({"an unknown spacecraft", [good](computeElements& ce, Outputs& o) {
                         ce.computePos("NO_SUCH_CRAFT", "ITOKAWA", good, o.sun, o.earth, o.sc, o.target);
                     }});
    cases.push_back({"an unknown instrument", [good](computeElements& ce, Outputs& o) {
                         ce.computeAttitude(-42, "HAYABUSA_HP", good, o.boresight, o.up, &o.roll, &o.pitch, &o.yaw);
                     }});
    cases.push_back({"an unknown frame", [good](computeElements& ce, Outputs& o) {
                         ce.computeAttitude(-130102, "NO_SUCH_FRAME", good, o.boresight, o.up, &o.roll, &o.pitch,
                                            &o.yaw);
                     }});
    // No epoch is involved, so nothing is captured.
    cases.push_back({"hand-set angles of an unknown instrument", [](computeElements& ce, Outputs& o) {
                         ce.computeBoresightAndUpInstfromInput("", -42, 150, 10, -80, o.handBoresight, o.handUp,
                                                               o.bounds);
                     }});
    cases.push_back({"an unknown target", [good](computeElements& ce, Outputs& o) {
                         ce.computeIllum("HAYABUSA", -130102, good, "NO_SUCH_TARGET", &o.phase, &o.incidence,
                                         &o.emission, &o.found);
                     }});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The instance first computes a good epoch, as the view's does
        // between frames, so its fields hold real values.
        computeElements ce;
        Outputs first;
        first.computeAll(ce, good);
        ASSERT_TRUE(ce.lastCallValid());

        // A fresh Outputs holds the distinct pattern, so any write to it shows.
        Outputs o;
        const std::vector<double> before = numbers(o, ce);
        // fovFrame is a character array and numbers() leaves it out, so it is copied and compared
        // separately.
        const std::string frameBefore = ce.fovFrame;
        c.call(ce, o);
        EXPECT_FALSE(ce.lastCallValid());
        // Exact equality: a failed call must not write any output or any kept field, not even with
        // the same values.
        EXPECT_EQ(numbers(o, ce), before);
        EXPECT_EQ(std::string(ce.fovFrame), frameBefore);
    }
}

TEST_F(RealKernels, FailuresLeaveTheToolkitAsTheyFoundIt)
{
    computeElements ce;
    Outputs o;
    // Every operation runs at an epoch the kernels do not cover, so the last call, and with it
    // lastCallValid, reports failure.
    o.computeAll(ce, 182502600.0);
    EXPECT_FALSE(ce.lastCallValid());

    // The probe leaves the process-wide action as it was, and no failure flag behind.
    char action[32] = {};
    // GET needs the buffer length, and the buffer receives the current action.
    erract_c("GET", sizeof action, action);
    EXPECT_STREQ(action, "IGNORE");
    // No error status is left set, so later toolkit calls run normally.
    EXPECT_FALSE(failed_c());

    // Valid again once the epoch is back inside the kernels.
    ce.computePos("HAYABUSA", "ITOKAWA", 182502300.0, o.sun, o.earth, o.sc, o.target);
    // The same instance reports valid again after a good call, so a failure does not stick.
    EXPECT_TRUE(ce.lastCallValid());
}

TEST(NoKernels, EveryOperationReportsInvalidAndLeavesItsOutputs)
{
    // A plain TEST without the fixture, so it clears the kernels and sets IGNORE itself.
    kclear_c();
    char action[] = "IGNORE";
    erract_c("SET", 0, action);
    // A single instance, shared by reference by every lambda, that never has a good call. Its
    // fields start as construction leaves them, and each case checks that they stay so.
    computeElements ce;
    const struct
    {
        const char* what;
        std::function<void(Outputs&)> call;
    } cases[] = {
        {"positions", [&ce](Outputs& o) { ce.computePos("HAYABUSA", "ITOKAWA", 0.0, o.sun, o.earth, o.sc, o.target); }},
        {"attitude",
         [&ce](Outputs& o) {
             ce.computeAttitude(-130102, "HAYABUSA_HP", 0.0, o.boresight, o.up, &o.roll, &o.pitch, &o.yaw);
         }},
        {"hand-set angles",
         [&ce](Outputs& o) {
             ce.computeBoresightAndUpInstfromInput("", -130102, 150, 10, -80, o.handBoresight, o.handUp, o.bounds);
         }},
        {"illumination",
         [&ce](Outputs& o) {
             ce.computeIllum("HAYABUSA", -130102, 0.0, "ITOKAWA", &o.phase, &o.incidence, &o.emission, &o.found);
         }},
        {"target rotation", [&ce](Outputs& o) { ce.compTargetRotateMatrix("ITOKAWA", "HAYABUSA_HP", 0.0, o.matrix); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outputs o;
        // The snapshot includes the shared instance's fields, so a write by an earlier case would
        // also be seen here.
        const std::vector<double> before = numbers(o, ce);
        c.call(o);
        EXPECT_FALSE(ce.lastCallValid());
        EXPECT_EQ(numbers(o, ce), before);
    }
}

} // namespace
