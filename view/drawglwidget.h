#ifndef DRAWGLWIDGET_H
#define DRAWGLWIDGET_H

#include "computeelements.h"
#include "drawSpacecraftModel.h"
#include "drawTargetModel.h"
#include "spacecraftparam.h"
#include "spicetoolkit.h"
#include "swingscan.h"

#include <CL/opencl.hpp>

#include <QBasicTimer>
#include <QColor>
#include <QGLWidget>
#include <QImage>
#include <QList>
#include <QMatrix4x4>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QVector3D>
#include <QVector4D>

#include <memory>
#include <vector>

class QKeyEvent;
class QMouseEvent;
class QTextCodec;
class QTimerEvent;
class QWheelEvent;

// Light 0 of the view. The cameras move the position to the Sun every frame;
// the shadow pass reads it as the frame before left it.
extern GLfloat lightpos[4];
extern GLfloat lightamb[4];
extern GLfloat lightdif[4];
extern GLfloat lightspe[4];

// The observation view: the target, the spacecraft and their surroundings at
// one epoch, seen as the instrument sees them ("fovMode") or from outside
// ("geometryMode"), with the read-outs of the epoch sent as signals.
//
// Positions are km relative to the target in "HAYABUSA_HP" turned half a turn
// about z; epochs are ephemeris seconds past J2000; angles are degrees.
// One-byte flags are GLboolean, 0 or 1.
class drawGLWidget : public QGLWidget
{
    Q_OBJECT

public:
    explicit drawGLWidget(QWidget* parent = nullptr);
    ~drawGLWidget() override;

    // The file name chosen by the last save dialog.
    QString getfileName();

    // Catalogue and current selection.
    QVector<spacecraftParam> spacecrafts;
    QVector<QString> pointingModes;
    QString scName;
    QString scIdText;
    QString frameName;
    QString instName;
    QString targetName;

    // Time.
    SpiceDouble startET = 0;
    SpiceDouble endET = 0;
    SpiceDouble currentET = 0;
    // Epoch at which the hand-set state was last taken over from SPICE.
    SpiceDouble lastET = -1.0;

    // Geometry of the frame.
    SpiceDouble targetPos[3] = {};
    SpiceDouble scPos[3] = {};
    SpiceDouble eye[3] = {};
    SpiceDouble eyeCenter[3] = {};
    SpiceDouble eyeUp[3] = {};
    SpiceDouble earthPos[3] = {};
    SpiceDouble sunPos[3] = {};
    SpiceDouble inputPos[3] = {};
    SpiceDouble roll = 0;
    SpiceDouble pitch = 0;
    SpiceDouble yaw = 0;
    SpiceDouble inputRoll = 0;
    SpiceDouble inputPitch = 0;
    SpiceDouble inputYaw = 0;
    // False while the hand-set state is one the kernels gave for another epoch
    // (kept at an epoch they do not cover); a hand edit makes it true.
    bool isInputStateOfEpoch = true;
    // Whether the hand-set state was typed since the kernels' state was last taken over.
    bool isInputStateTyped = false;
    SpiceDouble phaseAngle = 0;
    SpiceDouble incidenceAngle = 0;
    SpiceDouble emissionAngle = 0;
    SpiceBoolean illumFound = 0;
    SpiceDouble timeStep = 0;
    // The attitude is always that of this instrument; the frustum follows instName.
    int instId = -130102;
    SpiceDouble scBoresight[3] = {};
    SpiceDouble scUp[3] = {};
    SpiceDouble frustumLeft = -0.006144;
    SpiceDouble frustumRight = 0.006144;
    SpiceDouble frustumBottom = -0.006144;
    SpiceDouble frustumTop = 0.006144;
    SpiceDouble frustumNear = 0.1204711614;
    GLfloat targetRotation[16] = {};
    QMatrix4x4 halfTurnZ;
    GLfloat fovLength = 0;

    DrawTargetModel targetModel;
    DrawSpacecraftModel scModel;
    computeElements elements;

    QString pointingMode;
    QString viewMode;
    GLboolean isChangeVal = 0;
    GLboolean isAutoDrawFootprints = 0;
    GLboolean isTransformed = 0;
    QBasicTimer* animTimer = nullptr;
    GLboolean isAnimating = 0;
    GLboolean isInitFootprints = 0;
    GLboolean isRestoreShadow = 0;
    GLboolean isShadowRestored = 0;
    GLboolean isComputeSubPolygon = 1;
    GLboolean isDrawSunVec = 1;
    GLboolean isDrawEarthVec = 1;
    GLboolean isDrawCenterOfFOV = 1;
    GLboolean isDrawOverlay = 0;
    GLboolean isDrawShadow = 0;
    GLboolean isShadowDone = 0;
    QImage contourImage;
    QString contourKind;
    GLfloat firstPaintProjection[16] = {};
    GLint savedViewport[4] = {};
    GLboolean isFirstPaintDone = 0;
    QMatrix4x4 modelMatrix;
    GLboolean isDrawNIRSLine = 0;
    GLboolean isDrawLIDARLine = 0;
    int imageWidth = 480;
    int imageHeight = 480;

    // Whether the toolkit could compute the last frame's positions, attitude
    // and target rotation, and the last illumination angles. A read-out whose
    // values could not be computed for the epoch is not sent.
    bool isPosValid = false;
    bool isAttitudeValid = false;
    bool isRotationValid = false;
    bool isIllumValid = true;
    // False when the spacecraft state the frame shows is not its epoch's: the
    // kernels could not give it, or the hand-set state was taken over at another epoch.
    bool isShownStateComputed() const;
    // The same for each half of the state: the position, the attitude.
    bool isShownPositionComputed() const;
    bool isShownAttitudeComputed() const;
    // The on-screen text of the frame: X, Y, Z of the eye, then roll, pitch, yaw.
    QStringList readoutTexts() const;

    // Cameras and mouse.
    SpiceDouble instBoresight[3] = {};
    SpiceDouble instUp[3] = {};
    SpiceDouble instBounds[5][3] = {};
    GLfloat eyeOffset[3] = {};
    GLfloat geoZoom = 0;
    GLfloat rotX = 0;
    GLfloat rotY = 0;
    GLfloat rotZ = 0;
    QPoint lastMousePos;
    QVector3D geoBoresight;
    QMatrix4x4 scAttitudeMatrix;
    // MODELVIEW of the instrument camera, column-major; the footprint pass casts its rays with it.
    GLfloat savedModelview[16] = {};

    // OpenCL: the chosen devices, and a program and kernel per source, made
    // once; the four share one context and one in-order queue (the context
    // and queue members hold the same objects), so the passes' buffers stay
    // on the device between passes.
    std::vector<cl::Platform> clPlatforms;
    std::vector<cl::Device> clDevices;
    cl::Context rayContext;
    cl::Program rayProgram;
    cl::CommandQueue rayQueue;
    cl::Kernel rayKernel;
    cl::Context collisionContext;
    cl::Program collisionProgram;
    cl::CommandQueue collisionQueue;
    cl::Kernel collisionKernel;
    cl::Context affineContext;
    cl::Program affineProgram;
    cl::CommandQueue affineQueue;
    cl::Kernel affineKernel;
    cl::Context shadowContext;
    cl::Program shadowProgram;
    cl::CommandQueue shadowQueue;
    cl::Kernel shadowKernel;
    // True once the four programs are built; without them the view draws without the passes.
    bool isCLReady = false;
    // The passes' device buffers and the target's plates grouped by sphere;
    // rebuilt when a model read changes the vertex list.
    struct ClPassBuffers;
    std::shared_ptr<ClPassBuffers> clBuffers;
    QTextCodec* localeCodec = nullptr;
    QVector<QVector4D> fovSamples;
    QVector<QVector4D> boresightSamples;
    QVector<QVector4D> currentSamples;
    QVector<QVector4D> rayStarts;
    QVector<QVector4D> rayDirections;
    QVector<QVector4D> rotatedVertices;
    GLfloat footprintProjection[16] = {};
    int subPolygonId = -1;

    // Swing scan.
    SpiceDouble swingPeriod = 60;
    SpiceDouble swingUDMax = 0;
    SpiceDouble swingUDMin = 0;
    SpiceDouble swingUDRate = 0;
    SpiceDouble swingLRMax = 0;
    SpiceDouble swingLRMin = 0;
    SpiceDouble swingLRRate = 0;
    SpiceDouble swingRotMax = 0;
    SpiceDouble swingRotMin = 0;
    SpiceDouble swingRotRate = 0;
    SpiceDouble swingUDOffset = 0;
    SpiceDouble swingLROffset = 0;
    SpiceDouble swingRotOffset = 0;
    QString swingUDDirection;
    QString swingLRDirection;
    QString swingRotDirection;
    // The scan moves once per epoch: a frame drawn again at the epoch of its
    // last move adds what that move added, so a repaint does not swing the
    // instrument on. New parameters void the last move.
    bool isSwingMoved = false;
    SpiceDouble swingMovedET = 0;
    SwingAngles swingAdded;

    // Image files.
    QString saveFileName;
    QString openedImagePath;

    // Sample pixels of the ray casts and the OpenCL programs.
    void prepareFootprint();
    int initCL();

    // GPU passes.
    void calculateAffineTranslate();
    void compBoundingSphere();
    int MygluUnProject(QString type, const float* modelview, const float* projection, const int* viewport);
    QMatrix4x4 calculateMatrixInv(const float* m);
    unsigned char crossingDetection(QString type, QColor colour, unsigned char compSubPolygon);
    void drawShadow();
    int compSubSCPolygon();

    // Drawing of the two view modes.
    void draw3Dperspective();
    void drawGeo();
    void drawVec(SpiceDouble* target, SpiceDouble* earth, SpiceDouble* sun, unsigned char drawEarth,
                 unsigned char drawSun);
    void drawCenterofFOV();
    void drawOverlayImage(QString path);
    void visualizeFrustum();

    // Swing scan: advances the three axes by one time step.
    void compSwing();

signals:
    void setUTC(QString);
    void setWindowTime_signal(SpiceDouble);
    void setWindowPos_signal(SpiceDouble, SpiceDouble, SpiceDouble);
    void setWindowBoresight_signal(SpiceDouble, SpiceDouble, SpiceDouble);
    void setWindowPosAndAtt_signal(SpiceDouble, SpiceDouble, SpiceDouble, SpiceDouble, SpiceDouble, SpiceDouble);
    void setWindowDisTargettoSC_signal(SpiceDouble);
    void setWindowDisEarthtoSC_signal(SpiceDouble);
    void setWindowIll_signal(SpiceDouble, SpiceDouble, SpiceDouble, SpiceBoolean);
    void finishedAnim_signal();
    void notFoundInst_signal();
    void changeKeyStroke_signal(SpiceDouble, SpiceDouble, SpiceDouble, SpiceDouble, SpiceDouble, SpiceDouble);
    void drawFootprints_signal();
    void setInstrumentsParameters_signal(QString, QString, QString, QString, QString, QColor);
    void getSubSCPoint_signal(SpiceInt);
    void getResolution_signal(QString);
    void getPolygonID_signal(QList<GLuint>, QList<GLboolean>);

public slots:
    void viewMode_slot(QString s);
    void setMode_slot(QString s);
    void setIsChangeVal_slot(GLboolean b);
    void setInputPosAndAtt_slot(SpiceDouble x, SpiceDouble y, SpiceDouble z, SpiceDouble roll, SpiceDouble pitch,
                                SpiceDouble yaw);
    void setSC_slot(QString s);
    void setInst_slot(QString s);
    void setFrame_slot(QString s);
    void setTarget_slot(QString s);
    void setTime_slot(SpiceDouble start, SpiceDouble end, SpiceDouble step);
    void stepChanged_slot(GLint s);
    void startAnimation();
    void stopAnimation();
    void setLoadSCModelFile_slot(QString path);
    void setLoadSCMTLFile_slot(QString path);
    void setLoadTargetModelFile_slot(QString path);
    void setLoadTargetMTLFile_slot(QString path);
    void isComputeSubPolygon_slot(GLboolean b);
    void drawSunVec_slot(GLboolean b);
    void drawEarthVec_slot(GLboolean b);
    void drawCenterOfFOV_slot(GLboolean b);
    void drawOverlay_slot(GLboolean b);
    void drawOrbit_slot(GLboolean b);
    void drawAreaOfFOV_slot(GLboolean b);
    void isDrawFootprints_slot(GLboolean b);
    void createLogFile_slot(GLboolean b);
    void setAutoDrawFootprintsDuringScan_slot(GLboolean b);
    void isDrawShadow_slot(GLboolean b);
    void initializeFootprintsInfo_slot();
    void loadcontorImage_slot(QImage image, QString kind);
    void getResolutionOfModel_slot();
    void visualizationObservedData_slot(QStringList ids);
    void sendPolygonID_slot();
    // A slot despite its name: the instrument window's footprint box.
    void setIsDrawFootprint_signal(QString name, SpiceBoolean on);
    void sendInstruments_slot(QString sc, QStringList names);
    void draw_NIRS_LINE_slot(bool b);
    void draw_LIDAR_LINE_slot(bool b);
    void setFOVLength_slot(GLfloat l);
    // The caller borrows the model; the view keeps it.
    DrawTargetModel* getTargetModel_slot();
    void saveImage_slot();
    void setReadedfile_slot(QString path);
    void drawFootprintsOnTarget_slot();
    void setSwingParameters_slot(SpiceInt period, SpiceDouble udMin, SpiceDouble udMax, SpiceDouble udRate,
                                 SpiceDouble lrMin, SpiceDouble lrMax, SpiceDouble lrRate, SpiceDouble rotMin,
                                 SpiceDouble rotMax, SpiceDouble rotRate);
    void mapTexture_slot(QString imagePath, QString utc);
    void clearTexture_slot();

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    // Makes the view's context current for GL work outside paintGL; false
    // when the view has no usable context.
    bool makeViewContextCurrent();
    // Whether the OpenCL passes can run; when they cannot, the main window's
    // status bar says so.
    bool canRunPasses();
    void computeFrameGeometry();
    // Shows a model or material file that could not be read; the session goes on.
    void reportModelReadError(const QString& error);
    void applyFrameFrustum();
    void emitReadouts();
    // The hand-set state from the kernels' state of the frame's epoch.
    void takeOverKernelState();
    // Whether the shown state is the kernels' (always while animating) rather
    // than the hand-set one.
    bool isStateFromKernels() const;
    void drawReadoutText();
    void reportGLFormat();
    // Registers an instrument on the first catalogue entry named sc and announces it.
    void registerInstrument(const QString& sc, const QString& inst, SpiceInt id);
    // Cameras: the turn of the instrument by the frame's angles, the light and
    // the camera of the pointing mode.
    void turnInstrument();
    void moveLightToSun();
    void placeCamera(bool geometryMode);
    // Turns the instrument `id` by the frame's angles and draws its boresight line from the eye.
    void drawInstrumentLine(int id, const QColor& colour);
    // Points the instrument camera by the frame's angles and runs the footprint pass from it.
    void drawSwingFootprint();
    // The captured image as laid over the view: its red channel, opaque, in GL layout.
    static QImage overlayPixels(const QImage& captured);
    // Grabs the frame and writes it as the screen image at `path`.
    bool saveScreenImage(const QString& path, QString* error);
    // Why an image's epoch was not taken, on standard output and the main
    // window's status bar; an empty message clears the bar.
    void showImageTimeStatus(const QString& message);
};

#endif
