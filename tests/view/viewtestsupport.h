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
#include <QMetaType>
#include <QStringList>
#include <QTest>
#include <QVector>
#include <QVector4D>
#include <QWidget>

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

} // namespace viewtest

#endif
