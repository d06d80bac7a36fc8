#ifndef SWINGSCAN_H
#define SWINGSCAN_H

#include <QString>

#include <functional>

// The instrument swing scan without the view: three axes that sweep between
// their bounds, an up/down axis added to the roll, a left/right axis added to
// the pitch and a rotation axis added to the yaw. Angles are degrees, the
// period and the time step seconds.

// One axis: its bounds, its rate in degrees per period, where it stands and
// the text of the way it goes, one of its two texts.
struct SwingAxis
{
    double minimum = 0;
    double maximum = 0;
    double rate = 0;
    double offset = 0;
    QString direction;
    QString increasing;
    QString decreasing;
};

struct SwingAxes
{
    // The three axes with their texts, each going its start way.
    SwingAxes();

    SwingAxis upDown;
    SwingAxis leftRight;
    SwingAxis rotation;
};

// Which bound stops an axis: one it has passed, or one it has reached. A step
// as long as the period stops the up/down axis already at a bound it reaches.
enum class SwingBounce { PastBound, AtBound };

enum class SwingMove { Still, Moved, BouncedAtMaximum, BouncedAtMinimum };

// Moves the axis by `fraction` of a period and turns it at a bound. An axis
// of rate 0 is left as it stands, also outside its bounds. The bounds are
// taken in either order.
SwingMove moveSwingAxis(SwingAxis& axis, double fraction, SwingBounce bounce);

// What the scan adds to the frame's roll, pitch and yaw.
struct SwingAngles
{
    double roll = 0;
    double pitch = 0;
    double yaw = 0;
};

struct SwingScanHooks
{
    // Runs after each step that points the instrument on its way (not after
    // a remainder step), with what the scan has added so far.
    std::function<void(const SwingAngles&)> footprintStep;
    // Receives each line the up/down axis reports while its rate is positive
    // and the step is shorter than the period.
    std::function<void(const QString&)> print;
};

// Advances the axes by one time step and returns what the steps added to the
// angles: the offsets are added once per step, so a time step cut into n
// sub-steps adds n successive offsets. A time step of 0 or less moves and
// adds nothing. A period of 0 or less cannot pace the axes: they stay where
// they stand and their offsets are added once.
SwingAngles advanceSwingScan(SwingAxes& axes, double timeStep, double period, const SwingScanHooks& hooks = {});

#endif
