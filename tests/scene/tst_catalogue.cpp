// The instrument catalogue's rules that need neither GL nor loaded kernels.
#include "spacecraftparam.h"

#include <gtest/gtest.h>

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
        SpiceDouble a = -1, b = -1;
        const SpiceDouble fov = spacecraftParam::fovAngleOf(c.corners, boresight, &a, &b);
        EXPECT_DOUBLE_EQ(a, c.halfA) << c.name;
        EXPECT_DOUBLE_EQ(b, c.halfB) << c.name;
        EXPECT_DOUBLE_EQ(fov, c.fov) << c.name;
        EXPECT_EQ(spacecraftParam::typeOfFovAngle(QString::number(fov, 'g', 6).toDouble()), QString(c.type)) << c.name;
    }
}

TEST(Catalogue, InstrumentKeepsSixSignificantDigits)
{
    SpiceDouble corners[4][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    GLfloat projection[16];
    for (int i = 0; i < 16; ++i)
        projection[i] = GLfloat(i) / 3.0f;
    instParam p("HAYABUSA_AMICA", -130102, 123.4567891, corners, 5.8347, projection, "Red", QColor(Qt::red));
    EXPECT_EQ(p.instID, "-130102");
    EXPECT_EQ(p.focalLength, "123.457");
    EXPECT_DOUBLE_EQ(p.getFocalLength(), 123.457);
    EXPECT_DOUBLE_EQ(p.getFOVAngle(), 5.8347);
    EXPECT_EQ(p.getInstrumentType(), "FOV");
    EXPECT_EQ(p.getIsDrawFootprint(), 1);
    p.setIsDrawFootprint(0);
    EXPECT_EQ(p.getIsDrawFootprint(), 0);
    SpiceDouble out[4][3];
    p.getBoundaryCorner(out);
    EXPECT_EQ(out[3][2], 12.0);
    GLfloat proj[16];
    p.getProjection(proj);
    EXPECT_EQ(proj[15], 5.0f);

    // The type follows the angle as read back from its text.
    instParam tiny("X", -1, 1.0, corners, 0.0100000001, projection, "Red", QColor(Qt::red));
    EXPECT_EQ(tiny.getInstrumentType(), "Boresight");

    // Copies are independent values.
    instParam copy = p;
    copy.setIsDrawFootprint(1);
    EXPECT_EQ(p.getIsDrawFootprint(), 0);
}

TEST(Catalogue, PaletteOrderAndEmptyLookups)
{
    spacecraftParam sc("HAYABUSA");
    const char* names[] = {"Red", "Green", "Blue", "Cyan", "Magenta", "Yellow", "Orange", "Purple", "Pink",
                           "YellowGreen"};
    ASSERT_EQ(sc.palette.size(), spacecraftParam::paletteSize);
    for (int i = 0; i < sc.palette.size(); ++i) {
        EXPECT_EQ(sc.palette[i].first, QString(names[i]));
        EXPECT_EQ(sc.palette[i].second.w(), 1.0f);
    }
    EXPECT_EQ(sc.palette[6].second, QVector4D(1.0f, 0.56f, 0.0f, 1.0f));
    EXPECT_EQ(sc.palette[9].second, QVector4D(0.68f, 1.0f, 0.18f, 1.0f));
    EXPECT_TRUE(spacecraftParam().palette.isEmpty());

    // Lookups on a spacecraft without instruments answer empty values.
    SpiceDouble corners[4][3];
    EXPECT_EQ(sc.getRegisteredInstNum(), 0);
    EXPECT_EQ(sc.getForcalLengthAndBoundaryCorners("ANY", corners), 0.0);
    EXPECT_EQ(sc.getFootprintColorName("ANY"), QString());
    sc.setIsDrawFootprint("ANY", 0);
}
