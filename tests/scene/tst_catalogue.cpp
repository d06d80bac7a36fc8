// The instrument catalogue's rules that need neither GL nor loaded kernels.
#include "spacecraftparam.h"

#include <gtest/gtest.h>

// Each case runs fovAngleOf with the boresight on +z; as the worked example shows, atan(0.5/100)
// is 0.2865 degrees and is raised to 0.29, and the expected full angle is always twice the larger
// half-angle (0.58 here, 2.3 for the 1.15 case).
TEST(Catalogue, FovAngleRule)
{
    struct Case
    {
        const char* name;
        SpiceDouble corners[4][3];
        SpiceDouble halfA, halfB, fov;
        const char* type;
    };
    // Half-angles are raised to the next 0.01 degree; corner 3 plays no part.
    const Case cases[] = {
        {"worked example", {{0.5, 0.5, 100}, {-0.5, 0.5, 100}, {-0.5, -0.5, 100}, {0.5, -0.5, 100}}, 0.29, 0.29, 0.58,
         "FOV"},
        {"all corners on the boresight", {{0, 0, 100}, {0, 0, 100}, {0, 0, 100}, {0, 0, 100}}, 0, 0, 0, "Boresight"},
        {"tiny field raised to 0.01", {{1e-6, 0, 100}, {1e-6, 0, 100}, {1e-6, 0, 100}, {0, 0, 100}}, 0.01, 0.01, 0.02,
         "FOV"},
        {"wider across than up", {{2, 0.5, 100}, {-2, 0.5, 100}, {-2, -0.5, 100}, {9, 9, 100}}, 0.29, 1.15, 2.3,
         "FOV"},
    };
    const SpiceDouble boresight[3] = {0, 0, 1};
    for (const Case& c : cases) {
        // Both outputs start at -1, so a half-angle the call never writes fails the check instead
        // of passing on a stale zero.
        SpiceDouble a = -1, b = -1;
        const SpiceDouble fov = spacecraftParam::fovAngleOf(c.corners, boresight, &a, &b);
        EXPECT_DOUBLE_EQ(a, c.halfA) << c.name;
        EXPECT_DOUBLE_EQ(b, c.halfB) << c.name;
        EXPECT_DOUBLE_EQ(fov, c.fov) << c.name;
        // The angle is first rounded to six significant digits, as instParam keeps it, so the type
        // is judged on the same value the instrument would hold.
        EXPECT_EQ(spacecraftParam::typeOfFovAngle(QString::number(fov, 'g', 6).toDouble()), QString(c.type)) << c.name;
    }
}

TEST(Catalogue, InstrumentKeepsSixSignificantDigits)
{
    SpiceDouble corners[4][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    GLfloat projection[16];
    for (int i = 0; i < 16; ++i)
        projection[i] = GLfloat(i) / 3.0f;
    // The id and focal length are kept as text; 123.4567891 at six significant digits becomes
    // "123.457", which getFocalLength parses back.
    instParam p("HAYABUSA_AMICA", -130102, 123.4567891, corners, 5.8347, projection, "Red", QColor(Qt::red));
    EXPECT_EQ(p.instID, "-130102");
    EXPECT_EQ(p.focalLength, "123.457");
    EXPECT_DOUBLE_EQ(p.getFocalLength(), 123.457);
    EXPECT_DOUBLE_EQ(p.getFOVAngle(), 5.8347);
    EXPECT_EQ(p.getInstrumentType(), "FOV");
    // A new instrument starts with its footprint drawn (1).
    EXPECT_EQ(p.getIsDrawFootprint(), 1);
    p.setIsDrawFootprint(0);
    EXPECT_EQ(p.getIsDrawFootprint(), 0);
    SpiceDouble out[4][3];
    p.getBoundaryCorner(out);
    EXPECT_EQ(out[3][2], 12.0);
    GLfloat proj[16];
    p.getProjection(proj);
    // projection[15] is 15/3, exactly 5.0f in float, so an exact comparison is sound.
    EXPECT_EQ(proj[15], 5.0f);

    // The type follows the angle as read back from its text.
    instParam tiny("X", -1, 1.0, corners, 0.0100000001, projection, "Red", QColor(Qt::red));
    // 0.0100000001 reads back as "0.01", and 0.01 counts as Boresight, so the stored text decides
    // the type, not the passed double.
    EXPECT_EQ(tiny.getInstrumentType(), "Boresight");
}

TEST(Catalogue, ByNameLookupsReadTheLastInstrumentOfThatName)
{
    SpiceDouble corners[4][3] = {};
    GLfloat projection[16] = {};
    // Every instrument shares the zeroed corners and projection; only name, focal length, angle
    // and colour differ.
    const auto instrument = [&](const char* name, double focal, double fov, const char* colour) {
        return instParam(name, -1, focal, corners, fov, projection, colour, QColor(colour));
    };
    spacecraftParam sc("HAYABUSA");
    // Index 1 and index 2 share the name "B"; "B" at 0.001 degrees would be Boresight, so "FOV"
    // for "B" shows index 2 answered.
    sc.instruments << instrument("A", 1.5, 2.0, "Red") << instrument("B", 2.5, 0.001, "Green")
                   << instrument("B", 3.5, 4.0, "Blue");

    struct Case
    {
        const char* name;
        int index;
        double focal, fov;
        const char* colour;
        const char* type;
    };
    const Case cases[] = {
        {"A", 0, 1.5, 2.0, "Red", "FOV"},
        // Named twice: the later registration answers.
        {"B", 2, 3.5, 4.0, "Blue", "FOV"},
        // Not registered: instrument 0 answers.
        {"NO_SUCH", 0, 1.5, 2.0, "Red", "FOV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "B" resolves to index 2, and an unknown name falls back to index 0 rather than failing.
        EXPECT_EQ(sc.getParamSCInstID(c.name), c.index);
        SpiceDouble held[4][3];
        EXPECT_EQ(sc.getForcalLengthAndBoundaryCorners(c.name, held), c.focal);
        EXPECT_EQ(sc.getFOVAngle(c.name), c.fov);
        EXPECT_EQ(sc.getFootprintColorName(c.name), QString(c.colour));
        EXPECT_EQ(sc.getFootprintColorCode(c.name), QColor(c.colour));
        EXPECT_EQ(sc.getInstType(c.name), QString(c.type));
    }

    // The footprint switch of a name reaches that one instrument only.
    sc.setIsDrawFootprint("B", 0);
    EXPECT_EQ(sc.instruments[0].getIsDrawFootprint(), 1);
    EXPECT_EQ(sc.instruments[1].getIsDrawFootprint(), 1);
    EXPECT_EQ(sc.instruments[2].getIsDrawFootprint(), 0);
    // The unknown name falls back to instrument 0, the same fallback the lookups use.
    sc.setIsDrawFootprint("NO_SUCH", 0);
    EXPECT_EQ(sc.instruments[0].getIsDrawFootprint(), 0);
    EXPECT_EQ(sc.instruments[1].getIsDrawFootprint(), 1);
}

TEST(Catalogue, PaletteOrderAndEmptyLookups)
{
    spacecraftParam sc("HAYABUSA");
    const char* names[] = {"Red", "Green", "Blue", "Cyan", "Magenta", "Yellow", "Orange", "Purple", "Pink",
                           "YellowGreen"};
    // A named spacecraft gets paletteSize colours in this fixed order, each fully opaque.
    ASSERT_EQ(sc.palette.size(), spacecraftParam::paletteSize);
    for (int i = 0; i < sc.palette.size(); ++i) {
        EXPECT_EQ(sc.palette[i].first, QString(names[i]));
        EXPECT_EQ(sc.palette[i].second.w(), 1.0f);
    }
    EXPECT_EQ(sc.palette[6].second, QVector4D(1.0f, 0.56f, 0.0f, 1.0f));
    EXPECT_EQ(sc.palette[9].second, QVector4D(0.68f, 1.0f, 0.18f, 1.0f));
    // A default-constructed spacecraft has no palette at all.
    EXPECT_TRUE(spacecraftParam().palette.isEmpty());

    // Lookups on a spacecraft without instruments answer empty values and
    // touch no instrument (the sanitized build of this test runs Qt's range
    // checks, so an access to instrument 0 of none ends it).
    SpiceDouble corners[4][3] = {{7}};
    EXPECT_EQ(sc.getRegisteredInstNum(), 0);
    EXPECT_EQ(sc.getForcalLengthAndBoundaryCorners("ANY", corners), 0.0);
    EXPECT_EQ(corners[0][0], 0.0) << "no corners: zeros, not what the caller held";
    EXPECT_EQ(sc.getFootprintColorName("ANY"), QString());
    EXPECT_EQ(sc.getFootprintColorCode("ANY"), QColor());
    EXPECT_EQ(sc.getInstType("ANY"), QString());
    EXPECT_EQ(sc.getFOVAngle("ANY"), 0.0);
    // This must neither fail nor add an instrument; the list stays empty.
    sc.setIsDrawFootprint("ANY", 0);
    EXPECT_TRUE(sc.instruments.isEmpty());
}
