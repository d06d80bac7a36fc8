#ifndef HAYABUSAWINDOW_H
#define HAYABUSAWINDOW_H

// The database window as the main window leaves it with the Hayabusa data set
// loaded: the AMICA kernels furnished, and the window's questions (the
// spacecraft, its frame and id, the target and its body-fixed frame)
// answered. Needs the database library and the shared data.

#include "hayabusadata.h"
#include "observationdatamanagementdbmainwindow.h"
#include "qtappsuite.h"
#include "spicetoolkit.h"

namespace hayabusawindow {

// The base kernels, the AMICA kernel and its addendum, and the AMICA slices,
// with the toolkit set to report errors rather than stop.
inline void furnishAmicaKernels()
{
    char action[] = "IGNORE";
    erract_c("SET", 0, action);
    using namespace hayabusa;
    for (const char* k : join({baseKernels(), {amicaIk, amicaAddendum}, amicaSlices()}))
        furnsh_c(dataPath(k).c_str());
}

inline void answerAsDataSet(ObservationDataManagementDBMainWindow* window, const QString& bodyFixedFrame)
{
    using W = ObservationDataManagementDBMainWindow;
    QObject::connect(window, &W::getSCName_signal, [] { return QString("HAYABUSA"); });
    QObject::connect(window, &W::getSCFrame_signal, [] { return QString("HAYABUSA_SC_BUS_PRIME"); });
    QObject::connect(window, &W::getTargetName_signal, [] { return QString("ITOKAWA"); });
    QObject::connect(window, &W::getBodyFixed_signal, [bodyFixedFrame] { return bodyFixedFrame; });
    QObject::connect(window, &W::getSCID_singal, [] { return SpiceInt(-130); });
}

} // namespace hayabusawindow

// A suite of database-window tests with the AMICA kernels furnished once.
class AmicaWindowSuite : public QtAppSuite
{
protected:
    static void SetUpTestSuite()
    {
        QtAppSuite::SetUpTestSuite();
        hayabusawindow::furnishAmicaKernels();
    }
};

#endif
