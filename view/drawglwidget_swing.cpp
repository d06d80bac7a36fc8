// The instrument swing scan of the two swing pointing modes.
#include "drawglwidget.h"

#include <GL/glu.h>

#include <cstdio>

namespace {

// Starts from `texts`, so every field of SwingAxis other than the five set here keeps the value it
// has there.
SwingAxis scanAxis(const SwingAxis& texts, SpiceDouble minimum, SpiceDouble maximum, SpiceDouble rate,
                   SpiceDouble offset, const QString& direction)
{
    SwingAxis axis = texts;
    axis.minimum = minimum;
    axis.maximum = maximum;
    axis.rate = rate;
    axis.offset = offset;
    axis.direction = direction;
    return axis;
}

} // namespace

void drawGLWidget::drawSwingFootprint()
{
    // Runs inside the scan's footprint hook, after roll, pitch and yaw have been set to one step's
    // swung angles; turnInstrument turns them into instUp.
    turnInstrument();
    // The camera looks along the kernels' boresight; only its up vector follows the swung instrument.
    for (int i = 0; i < 3; ++i) {
        eyeCenter[i] = eye[i] + scBoresight[i];
        eyeUp[i] = instUp[i];
    }
    gluLookAt(eye[0], eye[1], eye[2], eyeCenter[0], eyeCenter[1], eyeCenter[2], eyeUp[0], eyeUp[1], eyeUp[2]);
    // Saved before the signal is emitted, so the footprint handlers read this step's view matrix;
    // the identity loaded afterwards leaves the modelview clean for the caller's own gluLookAt.
    glGetFloatv(GL_MODELVIEW_MATRIX, savedModelview);
    emit drawFootprints_signal();
    glLoadIdentity();
}

void drawGLWidget::compSwing()
{
    // The unswung angles: both the hook and the lines at the end add the swing to these, never to
    // angles that are already swung.
    const SwingAngles frame{roll, pitch, yaw};
    // The scan advances at most once per epoch: redraws at the same currentET reuse swingAdded,
    // and new parameters clear isSwingMoved to force a fresh step.
    if (!isSwingMoved || swingMovedET != currentET) {
        SwingAxes axes;
        axes.upDown = scanAxis(axes.upDown, swingUDMin, swingUDMax, swingUDRate, swingUDOffset, swingUDDirection);
        axes.leftRight =
            scanAxis(axes.leftRight, swingLRMin, swingLRMax, swingLRRate, swingLROffset, swingLRDirection);
        axes.rotation =
            scanAxis(axes.rotation, swingRotMin, swingRotMax, swingRotRate, swingRotOffset, swingRotDirection);

        SwingScanHooks hooks;
        if (isAutoDrawFootprints && isAnimating)
            hooks.footprintStep = [this, frame](const SwingAngles& added) {
                roll = frame.roll + added.roll;
                pitch = frame.pitch + added.pitch;
                yaw = frame.yaw + added.yaw;
                drawSwingFootprint();
            };
        hooks.print = [](const QString& line) {
            std::printf("%s\n", line.toLatin1().constData());
            std::fflush(stdout);
        };
        swingAdded = advanceSwingScan(axes, timeStep, swingPeriod, hooks);

        // The offsets and directions the scan left in `axes` are kept, so the next epoch's step
        // carries on from where this one stopped.
        swingUDOffset = axes.upDown.offset;
        swingUDDirection = axes.upDown.direction;
        swingLROffset = axes.leftRight.offset;
        swingLRDirection = axes.leftRight.direction;
        swingRotOffset = axes.rotation.offset;
        swingRotDirection = axes.rotation.direction;
        isSwingMoved = true;
        swingMovedET = currentET;
    }
    roll = frame.roll + swingAdded.roll;
    pitch = frame.pitch + swingAdded.pitch;
    yaw = frame.yaw + swingAdded.yaw;
}

void drawGLWidget::setSwingParameters_slot(SpiceInt period, SpiceDouble udMin, SpiceDouble udMax, SpiceDouble udRate,
                                           SpiceDouble lrMin, SpiceDouble lrMax, SpiceDouble lrRate,
                                           SpiceDouble rotMin, SpiceDouble rotMax, SpiceDouble rotRate)
{
    swingPeriod = SpiceDouble(period);
    swingUDMin = udMin;
    swingUDMax = udMax;
    swingUDRate = udRate;
    swingLRMin = lrMin;
    swingLRMax = lrMax;
    swingLRRate = lrRate;
    swingRotMin = rotMin;
    swingRotMax = rotMax;
    swingRotRate = rotRate;
    // Each scan restarts from the middle of its range; for example, limits of -10 and 30 give an
    // offset of 10.
    swingUDOffset = (udMin + udMax) / 2;
    swingLROffset = (lrMin + lrMax) / 2;
    swingRotOffset = (rotMin + rotMax) / 2;
    isSwingMoved = false;
}
