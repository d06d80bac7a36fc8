#ifndef VIEWTESTSUPPORT_H
#define VIEWTESTSUPPORT_H

// The buffer reads below are GL 1.5 entry points, taken straight from libGL.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif

#include "drawglwidget.h"
#include "spicetoolkit.h"

#include "../support/hayabusadata.h"

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QMetaType>
#include <QPointF>
#include <QStringList>
#include <QTest>
#include <QVector>
#include <QVector4D>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>

namespace viewtest {

// Signal arguments are declared with the toolkit's and GL's type names.
inline void registerSignalTypes()
{
    qRegisterMetaType<double>("SpiceDouble");
    qRegisterMetaType<int>("SpiceInt");
    qRegisterMetaType<int>("SpiceBoolean");
    qRegisterMetaType<unsigned char>("GLboolean");
    qRegisterMetaType<int>("GLint");
    qRegisterMetaType<float>("GLfloat");
}

inline QByteArray dataPath(const char* relative) { return QByteArray::fromStdString(hayabusa::dataPath(relative)); }

// The complete data set of the two Hayabusa images: AMICA st_2458542208_v and
// NIRS 2392975548_lvl3_0.
inline void loadHayabusaKernels()
{
    for (const char* f : hayabusa::bothImages())
        furnsh_c(dataPath(f).constData());
}

// The target's colour buffer as GL holds it, one entry per vertex.
inline QVector<QVector4D> readColours(drawGLWidget* view)
{
    view->makeCurrent();
    const Model& model = view->targetModel.model;
    QVector<QVector4D> colours(model.vertexNum);
    glBindBuffer(GL_ARRAY_BUFFER, model.colorBuffer);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, colours.size() * GLsizeiptr(sizeof(QVector4D)), colours.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return colours;
}

inline void ignoreSpiceErrors()
{
    char ignore[] = "IGNORE";
    erract_c("SET", 0, ignore);
}

// A shown view of the form's size inside a top-level window.
struct ShownView
{
    std::unique_ptr<QWidget> window;
    drawGLWidget* view = nullptr;

    ShownView()
        : window(new QWidget)
    {
        window->resize(500, 500);
        view = new drawGLWidget(window.get());
        view->setObjectName("GLwidget");
        view->setGeometry(0, 0, 480, 480);
        view->setFixedSize(480, 480);
        window->show();
    }
    bool exposed() { return QTest::qWaitForWindowExposed(window.get()); }
};

// The shown view's side in pixels; its read-out text occupies the rows below textTop.
constexpr int side = 480;
constexpr int textTop = 400;

// A fresh shown view on a fresh kernel pool holding the two images' kernels,
// looking from Hayabusa's AMICA at ITOKAWA; the epoch is left to the caller.
// When the view does not come up the current test fails here: the caller
// checks QTest::currentTestFailed() before going on.
inline void showHayabusaView(std::unique_ptr<ShownView>& shown, drawGLWidget*& view)
{
    kclear_c();
    shown.reset(new ShownView);
    QVERIFY(shown->exposed());
    view = shown->view;
    QVERIFY(view->isValid());
    loadHayabusaKernels();
    view->setSC_slot("HAYABUSA");
    view->setInst_slot("HAYABUSA_AMICA");
    view->setTarget_slot("ITOKAWA");
}

inline QString artifactPath(const QString& name)
{
    QDir().mkpath(QUILL_ARTIFACT_DIR);
    return QString(QUILL_ARTIFACT_DIR) + "/" + name;
}

// A fresh frame of the view, kept among the artifacts under `name`.
inline QImage grabFrame(drawGLWidget* view, const QString& name)
{
    view->updateGL();
    const QImage frame = view->grabFrameBuffer();
    frame.save(artifactPath(name));
    return frame;
}

inline double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a, ap = p - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(ap, ab) / len2, 0.0, 1.0) : 0.0;
    const QPointF q = a + t * ab;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

// The pixels above the read-out text that pass `test`.
inline QVector<QPoint> pixelsWhere(const QImage& frame, bool (*test)(QRgb))
{
    QVector<QPoint> out;
    for (int y = 0; y < textTop; ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (test(frame.pixel(x, y)))
                out.append(QPoint(x, y));
    return out;
}

} // namespace viewtest

#endif
