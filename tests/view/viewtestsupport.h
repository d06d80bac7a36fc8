#ifndef VIEWTESTSUPPORT_H
#define VIEWTESTSUPPORT_H

#include "drawglwidget.h"
#include "spicetoolkit.h"

#include "../support/hayabusadata.h"

#include <QByteArray>
#include <QMetaType>
#include <QStringList>
#include <QTest>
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
