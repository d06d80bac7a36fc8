/*
 * Steps the swing scan's three axes through one time step and sums their offsets into roll, pitch
 * and yaw. advanceSwingScan compares the step with the period and takes one of three paths:
 * sub-steps, whole periods plus a remainder, or one full period. Every path moves the axes with
 * moveSwingAxis, which changes each axis's offset and direction in place, then adds the offsets
 * through addOffsets. Axis state therefore carries over from one call to the next.
 */
#include "swingscan.h"

#include <algorithm>
#include <cmath>

namespace {

SwingAxis makeAxis(const char* increasing, const char* decreasing, const char* start)
{
    SwingAxis axis;
    axis.increasing = increasing;
    axis.decreasing = decreasing;
    axis.direction = start;
    return axis;
}

// The up/down offset goes to roll, left/right to pitch and rotation to yaw; it adds to what is
// already there and never resets it.
void addOffsets(const SwingAxes& axes, SwingAngles& added)
{
    added.roll += axes.upDown.offset;
    added.pitch += axes.leftRight.offset;
    added.yaw += axes.rotation.offset;
}

void moveAll(SwingAxes& axes, double fraction, SwingBounce upDownBounce)
{
    moveSwingAxis(axes.upDown, fraction, upDownBounce);
    moveSwingAxis(axes.leftRight, fraction, SwingBounce::PastBound);
    moveSwingAxis(axes.rotation, fraction, SwingBounce::PastBound);
}

} // namespace

SwingAxes::SwingAxes()
    : upDown(makeAxis("Up", "Down", "Up")), leftRight(makeAxis("Left", "Right", "Right")),
      rotation(makeAxis("CCW", "CW", "CCW"))
{
}

SwingMove moveSwingAxis(SwingAxis& axis, double fraction, SwingBounce bounce)
{
    if (axis.rate == 0)
        return SwingMove::Still;
    // The rate's sign does not choose the way; the direction text does.
    const double move = std::fabs(axis.rate) * fraction;
    // A direction matching neither text leaves the offset unmoved, but the bound checks below
    // still clamp and turn it.
    if (axis.direction == axis.increasing)
        axis.offset += move;
    else if (axis.direction == axis.decreasing)
        axis.offset -= move;

    const double lower = std::min(axis.minimum, axis.maximum);
    const double upper = std::max(axis.minimum, axis.maximum);
    const bool atBound = bounce == SwingBounce::AtBound;
    // With PastBound, an offset landing exactly on a bound keeps its way and turns only after
    // passing it; min 0, max 10, offset 8 going up by 2 gives Moved at 10, whereas AtBound gives
    // BouncedAtMaximum.
    if (atBound ? axis.offset >= upper : axis.offset > upper) {
        axis.offset = upper;
        axis.direction = axis.decreasing;
        return SwingMove::BouncedAtMaximum;
    }
    if (atBound ? axis.offset <= lower : axis.offset < lower) {
        axis.offset = lower;
        axis.direction = axis.increasing;
        return SwingMove::BouncedAtMinimum;
    }
    return SwingMove::Moved;
}

SwingAngles advanceSwingScan(SwingAxes& axes, double timeStep, double period, const SwingScanHooks& hooks)
{
    SwingAngles added;
    if (!(timeStep > 0))
        return added;
    if (!(period > 0)) {
        addOffsets(axes, added);
        return added;
    }

    const auto stepDone = [&] {
        addOffsets(axes, added);
        if (hooks.footprintStep)
            hooks.footprintStep(added);
    };

    if (timeStep < period) {
        const double fraction = timeStep / period;
        // The count is truncated: step 0.3 with period 1 gives fraction 0.3 and 3 sub-steps.
        const long long subSteps = static_cast<long long>(period / timeStep);
        const bool traced = axes.upDown.rate > 0 && hooks.print;
        for (long long i = 0; i < subSteps; ++i) {
            // Read before moving, so "Down" reports the way the axis went in this sub-step even
            // when it turns.
            const bool goingDown = axes.upDown.direction == axes.upDown.decreasing;
            const SwingMove move = moveSwingAxis(axes.upDown, fraction, SwingBounce::PastBound);
            if (traced) {
                if (goingDown)
                    hooks.print(QStringLiteral("Down"));
                if (move == SwingMove::BouncedAtMaximum)
                    hooks.print(QStringLiteral("To down"));
                else if (move == SwingMove::BouncedAtMinimum)
                    hooks.print(QStringLiteral("To up"));
            }
            moveSwingAxis(axes.leftRight, fraction, SwingBounce::PastBound);
            moveSwingAxis(axes.rotation, fraction, SwingBounce::PastBound);
            stepDone();
        }
    } else if (timeStep > period) {
        const double periods = timeStep / period;
        const double fullSteps = std::floor(periods);
        // Step 2.5 with period 1 gives two whole periods, each passed to footprintStep, then a 0.5
        // remainder move whose offsets are added once without the hook.
        for (double i = 0; i < fullSteps; ++i) {
            moveAll(axes, 1.0, SwingBounce::PastBound);
            stepDone();
        }
        const double remainder = periods - fullSteps;
        if (remainder != 0)
            moveAll(axes, remainder, SwingBounce::PastBound);
        addOffsets(axes, added);
    } else {
        // AtBound here makes an axis that exactly reaches a bound turn at it.
        moveAll(axes, 1.0, SwingBounce::AtBound);
        addOffsets(axes, added);
    }
    return added;
}
