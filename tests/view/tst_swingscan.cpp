// The swing scan's arithmetic without the view: the three step cases, the
// bounces, the printed trace, the footprint steps and the inputs the scan
// must survive. Every expected value is worked by hand in the case's comment.
#include "swingscan.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct AxisStart
{
    double minimum, maximum, rate, offset;
    const char* direction;
};

struct AxisEnd
{
    double offset;
    const char* direction;
};

struct Case
{
    const char* name;
    double step, period;
    AxisStart upDown, leftRight, rotation;
    AxisEnd upDownEnd, leftRightEnd, rotationEnd;
    double roll, pitch, yaw;
    // The roll added so far at each footprint step.
    std::vector<double> footprintRolls;
    QStringList trace;
};

const AxisStart stillUD{0, 0, 0, 0, "Up"};
const AxisStart stillLR{0, 0, 0, 0, "Right"};
const AxisStart stillRot{0, 0, 0, 0, "CCW"};

const Case cases[] = {
    // Step shorter than the period: six sub-steps of 1/6, each moving by
    // 6/6 = 1: 1, 2, 3, 4, 5 (5 is not past the maximum), 6 -> 5 going
    // "Down"; the roll gets 1+2+3+4+5+5 = 20, one addition per sub-step.
    {"shorter step, bounce at the maximum", 10, 60, {-5, 5, 6, 0, "Up"}, stillLR, stillRot,
     {5, "Down"}, {0, "Right"}, {0, "CCW"}, 20, 0, 0, {1, 3, 6, 10, 15, 20}, {"To down"}},
    // The rate's sign does not choose the way; only a positive rate prints.
    {"negative rate moves as its absolute value", 10, 60, {-5, 5, -6, 0, "Up"}, stillLR, stillRot,
     {5, "Down"}, {0, "Right"}, {0, "CCW"}, 20, 0, 0, {1, 3, 6, 10, 15, 20}, {}},
    // Three sub-steps of 1/3 moving by 2 from 0 going down: -2 (at, not past,
    // the minimum), -4 -> -2 going "Up", then 0. Roll: -2 - 2 + 0 = -4.
    {"shorter step going down, bounce at the minimum", 20, 60, {-2, 2, 6, 0, "Down"}, stillLR, stillRot,
     {0, "Up"}, {0, "Right"}, {0, "CCW"}, -4, 0, 0, {-2, -4, -4}, {"Down", "Down", "To up"}},
    // Step equal to the period: one move by 6, 0 -> 6 -> 5 "Down"; roll 5.
    {"equal step", 60, 60, {-5, 5, 6, 0, "Up"}, stillLR, stillRot,
     {5, "Down"}, {0, "Right"}, {0, "CCW"}, 5, 0, 0, {}, {}},
    {"equal step from the maximum", 60, 60, {-5, 5, 6, 5, "Up"}, stillLR, stillRot,
     {5, "Down"}, {0, "Right"}, {0, "CCW"}, 5, 0, 0, {}, {}},
    // Rate 0: neither moved nor pulled back inside its bounds; its offset is
    // still added once.
    {"equal step, rate 0 outside the bounds", 60, 60, {-5, 5, 0, 7, "Up"}, stillLR, stillRot,
     {7, "Up"}, {0, "Right"}, {0, "CCW"}, 7, 0, 0, {}, {}},
    // Equal step: the up/down axis turns on reaching its maximum (0 + 5 = 5),
    // the left/right axis only past it (0 + 5 = 5 stays going "Left").
    {"equal step turns the up/down axis at its bound", 60, 60, {-5, 5, 5, 0, "Up"}, {-5, 5, 5, 0, "Left"},
     stillRot, {5, "Down"}, {5, "Left"}, {0, "CCW"}, 5, 5, 0, {}, {}},
    // Longer step, 150 s = 2.5 periods: two full steps, one of 0.5, and the
    // offsets added three times.
    //   up/down 6/period from 0 "Up": 6 -> 5 "Down", -1, -1 - 3 = -4; roll 5 - 1 - 4 = 0
    //   left/right 4/period from 0 "Right": -4, -8, -8 - 2 = -10 (at the bound); pitch -22
    //   rotation 30/period in [0, 90] from 45 "CCW": 75, 105 -> 90 "CW", 75; yaw 240
    {"longer step with a remainder", 150, 60, {-5, 5, 6, 0, "Up"}, {-10, 10, 4, 0, "Right"},
     {0, 90, 30, 45, "CCW"}, {-4, "Down"}, {-10, "Right"}, {75, "CW"}, 0, -22, 240, {5, 4}, {}},
    // 120 s = 2 periods, no remainder: 6 -> 5 "Down", -1, and the offsets
    // added a third time all the same: 5 - 1 - 1 = 3.
    {"longer step without a remainder", 120, 60, {-5, 5, 6, 0, "Up"}, stillLR, stillRot,
     {-1, "Down"}, {0, "Right"}, {0, "CCW"}, 3, 0, 0, {5, 4}, {}},
    // No time passes: nothing moves and nothing is added.
    {"step 0", 0, 60, {-5, 5, 6, 1, "Up"}, stillLR, stillRot,
     {1, "Up"}, {0, "Right"}, {0, "CCW"}, 0, 0, 0, {}, {}},
    {"negative step", -10, 60, {-5, 5, 6, 1, "Up"}, stillLR, stillRot,
     {1, "Up"}, {0, "Right"}, {0, "CCW"}, 0, 0, 0, {}, {}},
    // A period of 0 or less cannot pace the axes: they stay, and the
    // instrument points where they stand (offsets added once).
    {"period 0", 10, 0, {-5, 5, 6, 1, "Up"}, {-5, 5, 6, -2, "Left"}, {0, 90, 30, 45, "CW"},
     {1, "Up"}, {-2, "Left"}, {45, "CW"}, 1, -2, 45, {}, {}},
    {"negative period", 10, -60, {-5, 5, 6, 1, "Up"}, stillLR, stillRot,
     {1, "Up"}, {0, "Right"}, {0, "CCW"}, 1, 0, 0, {}, {}},
    // Bounds given the wrong way round sweep the same range: as the first case.
    {"minimum above the maximum", 10, 60, {5, -5, 6, 0, "Up"}, stillLR, stillRot,
     {5, "Down"}, {0, "Right"}, {0, "CCW"}, 20, 0, 0, {1, 3, 6, 10, 15, 20}, {"To down"}},
};

// gtest shows a failing case by its name rather than its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

void setAxis(SwingAxis& axis, const AxisStart& start)
{
    axis.minimum = start.minimum;
    axis.maximum = start.maximum;
    axis.rate = start.rate;
    axis.offset = start.offset;
    axis.direction = start.direction;
}

void expectAxis(const SwingAxis& axis, const AxisEnd& end, const char* which)
{
    EXPECT_DOUBLE_EQ(axis.offset, end.offset) << which;
    EXPECT_EQ(axis.direction, QString(end.direction)) << which;
}

class SwingScanCases : public ::testing::TestWithParam<Case>
{
};

TEST_P(SwingScanCases, MovesAxesAndAddsOffsets)
{
    const Case& c = GetParam();
    SwingAxes axes;
    setAxis(axes.upDown, c.upDown);
    setAxis(axes.leftRight, c.leftRight);
    setAxis(axes.rotation, c.rotation);

    std::vector<double> footprintRolls;
    QStringList trace;
    SwingScanHooks hooks;
    hooks.footprintStep = [&](const SwingAngles& added) { footprintRolls.push_back(added.roll); };
    hooks.print = [&](const QString& line) { trace << line; };

    const SwingAngles added = advanceSwingScan(axes, c.step, c.period, hooks);

    expectAxis(axes.upDown, c.upDownEnd, "up/down");
    expectAxis(axes.leftRight, c.leftRightEnd, "left/right");
    expectAxis(axes.rotation, c.rotationEnd, "rotation");
    EXPECT_DOUBLE_EQ(added.roll, c.roll);
    EXPECT_DOUBLE_EQ(added.pitch, c.pitch);
    EXPECT_DOUBLE_EQ(added.yaw, c.yaw);
    ASSERT_EQ(footprintRolls.size(), c.footprintRolls.size());
    for (size_t i = 0; i < footprintRolls.size(); ++i)
        EXPECT_DOUBLE_EQ(footprintRolls[i], c.footprintRolls[i]) << "footprint step " << i;
    EXPECT_EQ(trace, c.trace) << qPrintable(trace.join(" | "));
}

INSTANTIATE_TEST_SUITE_P(Swing, SwingScanCases, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(SwingScan, AxesStartWithTheirOwnTextsAndWays)
{
    const SwingAxes axes;
    const struct
    {
        const SwingAxis& axis;
        const char *increasing, *decreasing, *start;
    } expected[] = {
        {axes.upDown, "Up", "Down", "Up"},
        {axes.leftRight, "Left", "Right", "Right"},
        {axes.rotation, "CCW", "CW", "CCW"},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(e.axis.increasing, QString(e.increasing));
        EXPECT_EQ(e.axis.decreasing, QString(e.decreasing));
        EXPECT_EQ(e.axis.direction, QString(e.start));
    }
}

TEST(SwingScan, SweepsBackAndForthOverManyFrames)
{
    // Rotation 20/period in [-10, 10], step = period, from 0 "CCW"; the
    // rotation axis turns only once past a bound: 20 -> 10 "CW", -10 (at the
    // bound, still "CW"), -30 -> -10 "CCW", 10 (still "CCW"), 30 -> 10 "CW".
    SwingAxes axes;
    axes.rotation.minimum = -10;
    axes.rotation.maximum = 10;
    axes.rotation.rate = 20;
    const double yaws[] = {10, -10, -10, 10, 10};
    const char* ways[] = {"CW", "CW", "CCW", "CCW", "CW"};
    for (int frame = 0; frame < 5; ++frame) {
        const SwingAngles added = advanceSwingScan(axes, 60, 60);
        EXPECT_DOUBLE_EQ(added.yaw, yaws[frame]) << "frame " << frame;
        EXPECT_EQ(axes.rotation.direction, QString(ways[frame])) << "frame " << frame;
    }
}

} // namespace
