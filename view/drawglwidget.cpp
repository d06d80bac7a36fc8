/*
 * Draws one epoch of the observation scene and sends its read-outs as signals. Each paintGL
 * computes the frame's geometry through elements and keeps only the results the toolkit could
 * give. It then decides from shared flags whether to rerun the GPU transform, shadow or footprint
 * passes, draws the chosen view mode, and writes the read-outs. Slots and timerEvent change the
 * selection, epoch and flags, and most of them ask for a repaint. The shadow flags isShadowDone,
 * isRestoreShadow and isShadowRestored are set by slots and cleared by epoch changes, and paintGL
 * acts on them once per epoch. GL work outside paintGL first makes the view's context current.
 */
#include "drawglwidget.h"

#include "warninghtml.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>

#include <GL/glu.h>

#include <QFont>
#include <QTextCodec>
#include <QTimerEvent>

#include <algorithm>
#include <cstdio>

// A w of 1 makes light 0 a point source at this position rather than a direction.
GLfloat lightpos[4] = {0.0f, 0.0f, 50.0f, 1.0f};
GLfloat lightamb[4] = {0.2f, 0.2f, 0.2f, 1.0f};
GLfloat lightdif[4] = {1.0f, 1.0f, 1.0f, 1.0f};
GLfloat lightspe[4] = {1.0f, 1.0f, 1.0f, 1.0f};

namespace {

// The far clip plane of every frustum set in this file.
constexpr GLdouble farPlane = 1000.0;
// At 200 ms per tick the animation advances five time steps per second of wall time.
constexpr int animationPeriodMs = 200;
// Far below any step the step box offers (whole seconds), far above the
// rounding of epochs summed over a long animation.
constexpr SpiceDouble endToleranceSeconds = 1e-3;

// Index of the last catalogue entry of that name, -1 when there is none.
int lastEntryNamed(const QVector<spacecraftParam>& list, const QString& name)
{
    // Scanning from the end makes a repeated name resolve to its newest entry.
    for (int i = list.size() - 1; i >= 0; --i)
        if (list.at(i).scName == name)
            return i;
    return -1;
}

// setSC_slot uses this to add a name only once, and registerInstrument uses it to pick the entry
// to change.
int firstEntryNamed(const QVector<spacecraftParam>& list, const QString& name)
{
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).scName == name)
            return i;
    return -1;
}

} // namespace

drawGLWidget::drawGLWidget(QWidget* parent)
    : QGLWidget(parent)
    , targetModel(nullptr)
    , scModel(nullptr)
    , animTimer(new QBasicTimer)
{
    frameName = "HAYABUSA_HP";
    targetName = "ITOKAWA";
    instName = "HAYABUSA_AMICA";
    viewMode = "fovMode";
    pointingModes << "Get Data from SPICE Kernels" << "Target Pointing" << "Swing Instrument(SPICE Kernels)"
                  << "Swing Instrument(Target Pointing)";
    pointingMode = pointingModes.at(0);

    swingUDDirection = "Up";
    swingLRDirection = "Right";
    swingRotDirection = "CCW";
    localeCodec = QTextCodec::codecForLocale();

    // Construction goes on without a context; the makeViewContextCurrent callers then skip their
    // GL work.
    if (!isValid())
        std::printf("No OpenGL context: the view draws nothing\n");

    prepareFootprint();
    initCL();
}

drawGLWidget::~drawGLWidget()
{
    // The timer is stopped before it is freed, so no tick can reach a half-destroyed widget.
    animTimer->stop();
    delete animTimer;
}

bool drawGLWidget::makeViewContextCurrent()
{
    // Model loaders call this and go on regardless; shadow and animation code checks the result
    // before any GL call.
    if (!isValid())
        return false;
    makeCurrent();
    return true;
}

void drawGLWidget::reportGLFormat()
{
    // A display that cannot give every buffer asked for still gets a view;
    // the user learns what it lacks.
    const QGLFormat asked = context()->requestedFormat();
    const QGLFormat got = format();
    const struct {
        bool wanted;
        bool present;
        const char* what;
    } features[] = {
        {asked.doubleBuffer(), got.doubleBuffer(), "double buffering"},
        {asked.depth(), got.depth(), "a depth buffer"},
        {asked.rgba(), got.rgba(), "RGBA colour"},
        {asked.alpha(), got.alpha(), "an alpha channel"},
        {asked.stencil(), got.stencil(), "a stencil buffer"},
        {asked.accum(), got.accum(), "an accumulation buffer"},
        {asked.stereo(), got.stereo(), "stereo buffers"},
        {asked.sampleBuffers(), got.sampleBuffers(), "multisample buffers"},
    };
    // One line for each buffer that was asked for and not granted; buffers nobody asked for are
    // never reported.
    for (const auto& f : features)
        if (f.wanted && !f.present)
            std::printf("The OpenGL display lacks %s\n", f.what);
    // Flushed so the lines show at once, even when stdout is buffered.
    std::fflush(stdout);
}

void drawGLWidget::initializeGL()
{
    reportGLFormat();
    qglClearColor(Qt::black);
    glClearDepth(1.0);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_RESCALE_NORMAL);
    glEnable(GL_COLOR_MATERIAL);
    // With colour material on, each glColor sets the ambient and diffuse colour of front faces.
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_FASTEST);
    glHint(GL_POINT_SMOOTH_HINT, GL_FASTEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    // Back faces are culled and CCW winding is front, so a model wound clockwise shows its inside.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    // Additive blending, which only takes effect where GL_BLEND is enabled.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glLightfv(GL_LIGHT0, GL_AMBIENT, lightamb);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, lightdif);
    glLightfv(GL_LIGHT0, GL_SPECULAR, lightspe);
    // The position is set under whatever MODELVIEW is current during initialisation.
    glLightfv(GL_LIGHT0, GL_POSITION, lightpos);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
}

void drawGLWidget::resizeGL(int w, int h)
{
    // The real viewport follows the widget, but the saved copy keeps only its origin.
    glViewport(0, 0, w, h);
    glGetIntegerv(GL_VIEWPORT, savedViewport);
    // The ray casts work on the fixed sample image, whatever the widget's size.
    savedViewport[2] = imageWidth;
    savedViewport[3] = imageHeight;
    // Projection is only reset here; applyFrameFrustum sets it again at every paint.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
}

void drawGLWidget::applyFrameFrustum()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The last catalogue entry of the current spacecraft decides; if it has no instruments, the
    // member frustum is used.
    const int entry = lastEntryNamed(spacecrafts, scName);
    if (entry >= 0 && spacecrafts.at(entry).getRegisteredInstNum() > 0) {
        SpiceDouble corners[4][3] = {};
        const SpiceDouble focal = spacecrafts.at(entry).getForcalLengthAndBoundaryCorners(instName, corners);
        // Left and right come from corners 1 and 0 and bottom and top from corners 2 and 3, each
        // by its first component. The instrument's focal length is the near plane.
        glFrustum(corners[1][0], corners[0][0], corners[2][0], corners[3][0], focal, farPlane);
    } else {
        glFrustum(frustumLeft, frustumRight, frustumBottom, frustumTop, frustumNear, farPlane);
    }
}

void drawGLWidget::computeFrameGeometry()
{
    // The toolkit leaves unreliable values in the outputs of a call that
    // failed, so each result is computed aside and kept only when it holds
    // for this epoch; otherwise the last good values stay in place.
    SpiceDouble sun[3] = {}, earth[3] = {}, sc[3] = {}, target[3] = {};
    elements.computePos(scName, targetName, currentET, sun, earth, sc, target);
    // isPosValid also decides whether emitReadouts sends anything and whether takeOverKernelState
    // copies the position.
    isPosValid = elements.lastCallValid();
    if (isPosValid) {
        std::copy(sun, sun + 3, sunPos);
        std::copy(earth, earth + 3, earthPos);
        std::copy(sc, sc + 3, scPos);
        std::copy(target, target + 3, targetPos);
    }

    SpiceDouble boresight[3] = {}, up[3] = {}, r = 0, p = 0, y = 0;
    // The attitude always comes from instId, whichever instrument instName selects.
    elements.computeAttitude(instId, frameName, currentET, boresight, up, &r, &p, &y);
    isAttitudeValid = elements.lastCallValid();
    if (isAttitudeValid) {
        std::copy(boresight, boresight + 3, scBoresight);
        std::copy(up, up + 3, scUp);
        roll = r;
        pitch = p;
        yaw = y;
    }

    GLfloat rotation[16] = {};
    elements.compTargetRotateMatrix(targetName, frameName, currentET, rotation);
    isRotationValid = elements.lastCallValid();
    if (isRotationValid)
        std::copy(rotation, rotation + 16, targetRotation);
}

void drawGLWidget::paintGL()
{
    // Done once: the projection of this fixed frustum is kept in firstPaintProjection for later
    // passes.
    if (!isFirstPaintDone) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-0.006144, 0.006144, -0.006144, 0.006144, 0.0001204711614, farPlane);
        glGetFloatv(GL_PROJECTION_MATRIX, firstPaintProjection);
        isFirstPaintDone = 1;
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);

    applyFrameFrustum();

    // With the toolkit's error action set to IGNORE, a failing call returns instead of stopping
    // the program. It is set before computeFrameGeometry so that each call's validity can be read
    // afterwards.
    char ignore[] = "IGNORE";
    erract_c("SET", 0, ignore);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    computeFrameGeometry();

    // targetRotation read row by row is the transpose of the body-fixed to
    // view-frame rotation; the half turn about z matches the scene convention.
    const QMatrix4x4 rotationRows(targetRotation);
    halfTurnZ.setToIdentity();
    halfTurnZ.rotate(180.0f, 0.0f, 0.0f, 1.0f);
    modelMatrix = halfTurnZ * rotationRows.transposed();

    // While animating, or when hand editing at an epoch other than the last take-over, the
    // kernels' state becomes the hand-set one. lastET then follows the epoch and the transform is
    // redone.
    if (isAnimating || (isChangeVal && lastET != currentET)) {
        takeOverKernelState();
        lastET = currentET;
        isTransformed = 0;
    }
    // Otherwise lastET stays stale. This keeps the lastET != currentET test of the shadow step
    // true after a plain epoch step.
    if (lastET != currentET)
        isTransformed = 0;

    // With shadows or auto footprints the transform and spheres run every frame; for the
    // sub-polygon alone they run once per epoch, guarded by isTransformed.
    if (isDrawShadow || isAutoDrawFootprints || (!isTransformed && isComputeSubPolygon)) {
        calculateAffineTranslate();
        compBoundingSphere();
        isTransformed = 1;
    }

    if (isAutoDrawFootprints && isAnimating)
        emit drawFootprints_signal();

    // A shadow is computed only while idle, once per epoch, until a step or tick clears
    // isShadowDone. A footprint reset instead restores the saved shadow and consumes
    // isInitFootprints.
    if (isDrawShadow && ((!isAnimating && lastET != currentET && !isShadowDone) || isInitFootprints)) {
        if (isInitFootprints) {
            targetModel.restoreShadowData();
            isInitFootprints = 0;
        } else if (!isShadowDone) {
            drawShadow();
        }
        isShadowDone = 1;
    }

    // Runs once after shadows are switched back on over an earlier shadow; isDrawShadow_slot arms
    // the two flags.
    if (isShadowDone && isRestoreShadow && !isShadowRestored) {
        std::printf("restore\n");
        std::fflush(stdout);
        targetModel.restoreShadowData();
        isShadowRestored = 1;
    }

    // Any other viewMode draws no scene, only the read-outs.
    if (viewMode == "fovMode") {
        draw3Dperspective();
    } else if (viewMode == "geometryMode") {
        glShadeModel(GL_FLAT);
        drawGeo();
        glShadeModel(GL_SMOOTH);
    }

    // Depth testing is off so the text lands on top of the scene.
    glDisable(GL_DEPTH_TEST);
    emitReadouts();
    drawReadoutText();
}

void drawGLWidget::emitReadouts()
{
    // The epoch is sent even when nothing else can be.
    emit setWindowTime_signal(currentET);

    // A read-out is sent only when the toolkit could compute its values for
    // this epoch: the values left from another epoch are not this epoch's.
    if (!isPosValid)
        return;
    // Position and attitude are sent only for the kernels' state, and as the eye's position, not
    // scPos.
    if (isStateFromKernels() && isAttitudeValid)
        emit setWindowPosAndAtt_signal(eye[0], eye[1], eye[2], roll, pitch, yaw);

    emit setWindowDisTargettoSC_signal(elements.computeDistance(eye, targetPos));
    SpiceDouble earthAU = 0;
    // Both distances are measured from the eye; the Earth one is converted from km to AU.
    convrt_c(elements.computeDistance(eye, earthPos), "KM", "AU", &earthAU);
    emit setWindowDisEarthtoSC_signal(earthAU);

    // isIllumValid is not set in this file; it starts true.
    if (isAttitudeValid && isIllumValid)
        emit setWindowIll_signal(phaseAngle, incidenceAngle, emissionAngle, illumFound);
}

void drawGLWidget::takeOverKernelState()
{
    // Only what the kernels gave for this epoch is taken over; where they
    // could not give it the hand-set state stays as it was.
    if (isPosValid)
        std::copy(scPos, scPos + 3, inputPos);
    if (isAttitudeValid) {
        inputRoll = roll;
        inputPitch = pitch;
        inputYaw = yaw;
    }
    // Example: kernels gave both halves, so the state is this epoch's and the typed mark is
    // dropped. If the attitude failed and nothing was typed, both halves show dashes until the
    // user types a state.
    const bool taken = isPosValid && isAttitudeValid;
    // Numbers the user typed are no other epoch's; the kernels' are.
    isInputStateOfEpoch = taken || isInputStateTyped;
    if (taken)
        isInputStateTyped = false;
}

// Animation always shows the kernels' state; otherwise it is theirs unless hand editing is on.
bool drawGLWidget::isStateFromKernels() const { return isAnimating || !isChangeVal; }

bool drawGLWidget::isShownPositionComputed() const
{
    // The hand-set state is the user's as a whole: it counts for both halves or for neither.
    return isStateFromKernels() ? isPosValid : isInputStateOfEpoch;
}

bool drawGLWidget::isShownAttitudeComputed() const
{
    return isStateFromKernels() ? isAttitudeValid : isInputStateOfEpoch;
}

bool drawGLWidget::isShownStateComputed() const
{
    return isShownPositionComputed() && isShownAttitudeComputed();
}

QStringList drawGLWidget::readoutTexts() const
{
    const char* posLabels[3] = {"X: ", "Y: ", "Z: "};
    const SpiceDouble angles[3] = {roll, pitch, yaw};
    const char* angleLabels[3] = {"Roll : ", "Pitch: ", "Yaw : "};
    // Another epoch's state must not pass for this one's: a dash instead,
    // for each half the kernels do not give here.
    const auto shown = [](bool computed, SpiceDouble v) {
        // Three decimals: 12.5 becomes "X: 12.500[km]", and a value not computed becomes "X:
        // -[km]".
        return computed ? QString::number(v, 'f', 3) : QString("-");
    };
    const bool position = isShownPositionComputed();
    const bool attitude = isShownAttitudeComputed();
    QStringList lines;
    for (int i = 0; i < 3; ++i)
        lines << posLabels[i] + shown(position, eye[i]) + "[km]";
    for (int i = 0; i < 3; ++i)
        lines << angleLabels[i] + shown(attitude, angles[i]) + "[deg]";
    return lines;
}

void drawGLWidget::drawReadoutText()
{
    qglColor(Qt::white);
    const QFont font;
    const QStringList lines = readoutTexts();
    // Two columns of three rows at y = 420, 440, 460: positions at x = 10, angles at x = 140. This
    // relies on readoutTexts giving six lines.
    for (int i = 0; i < 3; ++i) {
        const int y = 420 + 20 * i;
        renderText(10, y, lines.at(i), font);
        renderText(140, y, lines.at(3 + i), font);
    }
}

void drawGLWidget::timerEvent(QTimerEvent* /*event*/)
{
    if (currentET < endET && isAnimating) {
        // Steps summed from the start fall short of the end by rounding
        // (five steps of 60 s from 19:02:00 end 3e-8 s before 19:07:00), and
        // a step that does not divide the span would pass it: a step ending
        // within a millisecond of the end, or beyond it, ends on it.
        const SpiceDouble next = currentET + timeStep;
        currentET = next >= endET - endToleranceSeconds ? endET : next;
        lastET = currentET;
        // Clearing these lets a shadow be computed once the animation stops between ticks.
        isShadowDone = 0;
        isRestoreShadow = 0;
    } else if (currentET >= endET) {
        isAnimating = 0;
        emit finishedAnim_signal();
    }
    // Every tick repaints, even when the animation is idle or over.
    updateGL();
}

void drawGLWidget::keyPressEvent(QKeyEvent* /*event*/) {}

void drawGLWidget::viewMode_slot(QString s)
{
    // Choosing the current mode again does not repaint.
    if (s == viewMode)
        return;
    viewMode = s;
    updateGL();
}

void drawGLWidget::setMode_slot(QString s)
{
    pointingMode = s;
    updateGL();
}

void drawGLWidget::setIsChangeVal_slot(GLboolean b)
{
    // Switching hand editing on at a new epoch starts it from that epoch's kernel state, not from
    // the last epoch's.
    if (b == 1 && lastET != currentET)
        takeOverKernelState();
    isChangeVal = b;
    updateGL();
}

void drawGLWidget::setInputPosAndAtt_slot(SpiceDouble x, SpiceDouble y, SpiceDouble z, SpiceDouble r,
                                          SpiceDouble p, SpiceDouble w)
{
    inputPos[0] = x;
    inputPos[1] = y;
    inputPos[2] = z;
    inputRoll = r;
    inputPitch = p;
    inputYaw = w;
    // A typed state counts as this epoch's until the kernels' state is next taken over.
    isInputStateOfEpoch = true;
    isInputStateTyped = true;
    // While animating, the next tick repaints anyway.
    if (!isAnimating)
        updateGL();
}

void drawGLWidget::setSC_slot(QString s)
{
    scName = s;
    SpiceInt id = 0;
    SpiceBoolean found = SPICEFALSE;
    bodn2c_c(s.toLocal8Bit().constData(), &id, &found);
    // A name without an id has no id text: nothing may read a stale one as its id.
    scIdText = found ? QString::number(id) : QString();
    // No repaint: the new spacecraft shows at the next paint.
    if (firstEntryNamed(spacecrafts, s) < 0)
        spacecrafts.append(spacecraftParam(s));
}

void drawGLWidget::registerInstrument(const QString& sc, const QString& inst, SpiceInt id)
{
    const int entry = firstEntryNamed(spacecrafts, sc);
    // An unknown spacecraft, or an instrument already registered on it, changes nothing and sends
    // no signal.
    if (entry < 0 || spacecrafts.at(entry).isInstRegistered(inst))
        return;
    // The instrument's projection is computed with GL, in the view's context.
    makeViewContextCurrent();
    // The entry is edited as a copy and written back whole.
    spacecraftParam copy = spacecrafts.at(entry);
    copy.setInstParam(inst);
    spacecrafts[entry] = copy;
    // The FOV angle goes out with six significant digits.
    emit setInstrumentsParameters_signal(inst, QString::number(id), copy.getInstType(inst),
                                         QString::number(copy.getFOVAngle(inst), 'g', 6),
                                         copy.getFootprintColorName(inst), copy.getFootprintColorCode(inst));
}

void drawGLWidget::setInst_slot(QString s)
{
    instName = s;
    SpiceInt id = 0;
    SpiceBoolean found = SPICEFALSE;
    bodn2c_c(s.toLocal8Bit().constData(), &id, &found);
    // An unresolved name is only reported; it is still registered and announced.
    if (!found)
        std::printf("Instrument name %s could not be translated to an ID code\n", s.toLocal8Bit().constData());
    registerInstrument(scName, s, id);
    updateGL();
}

void drawGLWidget::sendInstruments_slot(QString sc, QStringList names)
{
    for (const QString& name : names) {
        SpiceInt id = 0;
        SpiceBoolean found = SPICEFALSE;
        bodn2c_c(name.toLocal8Bit().constData(), &id, &found);
        if (!found)
            std::printf("Instrument name %s could not be translated to an ID code\n",
                        name.toLocal8Bit().constData());
        // Registered on sc as given, not on the current spacecraft, and with no repaint.
        registerInstrument(sc, name, id);
    }
}

void drawGLWidget::setFrame_slot(QString s)
{
    frameName = s;
    updateGL();
}

void drawGLWidget::setTarget_slot(QString s) { targetName = s; }

void drawGLWidget::setTime_slot(SpiceDouble start, SpiceDouble end, SpiceDouble step)
{
    const bool startChanged = start != startET;
    const bool endChanged = end != endET;
    const bool stepChanged = step != timeStep;
    // Example: only end differs, so changes is 1 and only endET is set, with no repaint. If
    // nothing differs, changes is 0 and the last branch sends the epoch back to start.
    const int changes = int(startChanged) + int(endChanged) + int(stepChanged);
    if (changes == 1 && stepChanged) {
        timeStep = step;
    } else if (changes == 1 && endChanged) {
        endET = end;
    } else if (changes == 1 && startChanged) {
        startET = start;
        // Only a new start moves the current epoch and repaints.
        currentET = start;
        updateGL();
    } else {
        startET = start;
        endET = end;
        timeStep = step;
        currentET = start;
        updateGL();
    }
}

void drawGLWidget::stepChanged_slot(GLint s)
{
    // s is added as seconds; eye offsets and all three shadow flags are reset, so the next idle
    // paint computes this epoch's shadow.
    currentET += s;
    eyeOffset[0] = eyeOffset[1] = eyeOffset[2] = 0;
    isShadowDone = 0;
    isRestoreShadow = 0;
    isShadowRestored = 0;
    if (!isAnimating)
        updateGL();
}

void drawGLWidget::startAnimation()
{
    // Set before the timer starts, so the first tick already advances the epoch.
    isAnimating = 1;
    if (makeViewContextCurrent()) {
        // Shadows are recorded during the run rather than recomputed; flat shading keeps each
        // frame cheap.
        if (isDrawShadow)
            targetModel.initTargetPolygonColor("Record");
        glShadeModel(GL_FLAT);
    }
    animTimer->start(animationPeriodMs, this);
}

void drawGLWidget::stopAnimation()
{
    isAnimating = 0;
    if (makeViewContextCurrent()) {
        glShadeModel(GL_SMOOTH);
        if (isDrawShadow) {
            // One shadow for the final epoch, marked done so paintGL does not compute it again.
            drawShadow();
            isShadowDone = 1;
        }
    }
    animTimer->stop();
}

void drawGLWidget::setLoadSCModelFile_slot(QString path)
{
    // Model reads use GL, so the view's context must be current; an empty error means the read
    // succeeded.
    makeViewContextCurrent();
    scModel.setSCModelFile(path);
    reportModelReadError(scModel.takeReadError());
}

void drawGLWidget::setLoadSCMTLFile_slot(QString path)
{
    makeViewContextCurrent();
    scModel.setSCMTLFile(path);
    reportModelReadError(scModel.takeReadError());
}

void drawGLWidget::setLoadTargetModelFile_slot(QString path)
{
    makeViewContextCurrent();
    targetModel.setTargetModelFile(path);
    reportModelReadError(targetModel.takeReadError());
}

void drawGLWidget::setLoadTargetMTLFile_slot(QString path)
{
    makeViewContextCurrent();
    targetModel.setTargetMTLFile(path);
    reportModelReadError(targetModel.takeReadError());
}

void drawGLWidget::reportModelReadError(const QString& error)
{
    if (error.isEmpty())
        return;
    QMessageBox::warning(this, "Can't Read Model File", warningHtml("Can't Read Model File", {error}));
}

void drawGLWidget::isComputeSubPolygon_slot(GLboolean b)
{
    isComputeSubPolygon = b;
    // -1 is sent before the repaint that may compute a new sub-polygon.
    emit getSubSCPoint_signal(-1);
    updateGL();
}

void drawGLWidget::drawSunVec_slot(GLboolean b)
{
    isDrawSunVec = b;
    updateGL();
}

void drawGLWidget::drawEarthVec_slot(GLboolean b)
{
    isDrawEarthVec = b;
    updateGL();
}

void drawGLWidget::drawCenterOfFOV_slot(GLboolean b)
{
    isDrawCenterOfFOV = b;
    updateGL();
}

void drawGLWidget::drawOverlay_slot(GLboolean b)
{
    isDrawOverlay = b;
    updateGL();
}

void drawGLWidget::drawOrbit_slot(GLboolean /*b*/) { updateGL(); }

void drawGLWidget::drawAreaOfFOV_slot(GLboolean /*b*/) { updateGL(); }

void drawGLWidget::isDrawFootprints_slot(GLboolean /*b*/) {}

void drawGLWidget::createLogFile_slot(GLboolean /*b*/) {}

bool drawGLWidget::canRunPasses()
{
    if (isCLReady)
        return true;
    // Without a device the switches stay as set but draw nothing; the user is told why.
    if (auto* mainWindow = qobject_cast<QMainWindow*>(window()))
        mainWindow->statusBar()->showMessage(tr("Shadows and footprints need an OpenCL device; none was found"));
    return false;
}

void drawGLWidget::setAutoDrawFootprintsDuringScan_slot(GLboolean b)
{
    isAutoDrawFootprints = b;
    // The switch stays on without a device; only the user is told.
    if (b)
        canRunPasses();
}

void drawGLWidget::isDrawShadow_slot(GLboolean b)
{
    isDrawShadow = b;
    if (b)
        canRunPasses();
    // Switching off records the current shadow, then overwrites it with the shadow-off data.
    if (b == 0) {
        if (makeViewContextCurrent()) {
            targetModel.recordShadow();
            targetModel.overwriteShadowOffData();
        }
    } else if (isShadowDone) {
        isRestoreShadow = 1;
        isShadowRestored = 0;
    }
    updateGL();
}

void drawGLWidget::initializeFootprintsInfo_slot()
{
    if (makeViewContextCurrent())
        targetModel.initTargetPolygonColor((isDrawShadow || isShadowDone) ? "Record" : "ALLInit");
    isInitFootprints = 1;
    updateGL();
}

void drawGLWidget::loadcontorImage_slot(QImage image, QString kind)
{
    contourImage = image;
    contourKind = kind;
}

void drawGLWidget::getResolutionOfModel_slot()
{
    // The polygon count is sent as unsigned text.
    emit getResolution_signal(QString::number(uint(targetModel.model.polygonNum)));
}

void drawGLWidget::visualizationObservedData_slot(QStringList ids)
{
    if (makeViewContextCurrent())
        targetModel.visualizePolygon(ids);
    updateGL();
}

// Always sends two empty lists.
void drawGLWidget::sendPolygonID_slot() { emit getPolygonID_signal(QList<GLuint>(), QList<GLboolean>()); }

void drawGLWidget::setIsDrawFootprint_signal(QString name, SpiceBoolean on)
{
    // The flag goes to the last entry of the current spacecraft; with no such entry it is dropped.
    const int entry = lastEntryNamed(spacecrafts, scName);
    if (entry >= 0)
        spacecrafts[entry].setIsDrawFootprint(name, on);
}

void drawGLWidget::draw_NIRS_LINE_slot(bool b)
{
    isDrawNIRSLine = b ? 1 : 0;
    // update() schedules a repaint instead of painting at once.
    update();
}

void drawGLWidget::draw_LIDAR_LINE_slot(bool b)
{
    isDrawLIDARLine = b ? 1 : 0;
    update();
}

void drawGLWidget::setFOVLength_slot(GLfloat l)
{
    fovLength = l;
    update();
}

// The model is a member, so the pointer stays valid for the widget's lifetime.
DrawTargetModel* drawGLWidget::getTargetModel_slot() { return &targetModel; }
