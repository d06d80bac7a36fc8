#ifndef VIEWTESTSUPPORT_H
#define VIEWTESTSUPPORT_H

#include "drawglwidget.h"
#include "spicetoolkit.h"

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

inline QByteArray dataPath(const char* relative) { return QByteArray(QUILL_SHARED_DATA) + "/" + relative; }

// The complete data set of the two Hayabusa images: AMICA st_2458542208_v and
// NIRS 2392975548_lvl3_0. de405s.bsp gives the Earth that HAYABUSA_HP needs.
inline void loadHayabusaKernels()
{
    const char* files[] = {
        "generic/naif0012.tls",
        "generic/pck00010.tpc",
        "generic/de405s.bsp",
        "hayabusa/sclk/hayabusa.tsc",
        "hayabusa/fk/hayabusa_hp.tf",
        "hayabusa/fk/itokawa_fixed.tf",
        "hayabusa/pck/itokawa_gaskell_n3.tpc",
        "hayabusa/ik/amica31.ti",
        "hayabusa/ik/nirs10.ti",
        "hayabusa/spk/st_2458542208_v.ale_0.bsp",
        "hayabusa/spk/st_2458542208_v.ale_1.bsp",
        "hayabusa/spk/2392975548_lvl3_0.ale_0.bsp",
        "hayabusa/spk/2392975548_lvl3_0.ale_1.bsp",
        "hayabusa/ck/st_2458542208_v_hayabusa_itokawarendezvous_v02n_0_sliced_-130000.bc",
        "hayabusa/ck/st_2458542208_v_hayabusa_itokawarendezvous_v02n_1_sliced_-130000.bc",
        "hayabusa/ck/2392975548_lvl3_0_hayabusa_itokawarendezvous_v02n_0_sliced_-130000.bc",
        "hayabusa/ck/2392975548_lvl3_0_hayabusa_itokawarendezvous_v02n_1_sliced_-130000.bc",
    };
    for (const char* f : files)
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
