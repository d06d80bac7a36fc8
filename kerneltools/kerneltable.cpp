#include "kerneltable.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QMessageBox>
#include <QSignalMapper>
#include <QTableWidget>

#include "kernelfiles.h"
#include "kernelmainwindow.h"
#include "kernelpoolhold.h"
#include "kernelvetter.h"
#include "spiceerrorprobe.h"
#include "spicetoolkit.h"

QString fillKernelRow(QTableWidget* table, int row, const QString& path, bool checked, QSignalMapper* mapper)
{
    const QString type = kernelfiles::kernelFileType(path);
    table->setItem(row, 0, new QTableWidgetItem(KernelMainWindow::shownKernelName(path)));
    table->setItem(row, 1, new QTableWidgetItem(type));
    auto* box = new QCheckBox();
    box->setChecked(checked);
    table->setCellWidget(row, 2, box);
    QObject::connect(box, SIGNAL(toggled(bool)), mapper, SLOT(map()));
    mapper->setMapping(box, row);
    return type;
}

namespace {

// The leapseconds kernel the toolkit holds (the last loaded), with which a
// file that needs one (a type 10 SPK) is checked; empty when none.
QString loadedLeapseconds()
{
    SpiceErrorProbe probe;
    SpiceInt count = 0;
    ktotal_c("TEXT", &count);
    QString found;
    for (SpiceInt i = 0; i < count && !probe.failed(); ++i) {
        char file[4096] = {};
        char type[32] = {};
        char source[4096] = {};
        SpiceInt handle = 0;
        SpiceBoolean listed = SPICEFALSE;
        kdata_c(i, "TEXT", sizeof file, sizeof type, sizeof source, file, type, source, &handle, &listed);
        const QString path = QString::fromUtf8(file);
        if (listed && KernelVetter::isLeapsecondsKernel(path))
            found = path;
    }
    return found;
}

} // namespace

KernelSwitch switchKernel(QTableWidget* table, int row, const QString& path)
{
    auto* box = qobject_cast<QCheckBox*>(table->cellWidget(row, 2));
    if (!box)
        return KernelSwitch::Nothing;
    const QByteArray name = path.toUtf8();
    const QString refusal = kernelPoolRefusal();
    if (!refusal.isEmpty()) {
        // The box goes back to what the pool still holds.
        const QSignalBlocker quiet(box);
        box->setChecked(!box->isChecked());
        QMessageBox::warning(table->window(), QStringLiteral("Can't Load Kernel"), refusal);
        return KernelSwitch::Refused;
    }
    if (!box->isChecked()) {
        unloadKernel(name.constData());
        return KernelSwitch::Unloaded;
    }
    if (!QFileInfo::exists(path))
        return KernelSwitch::Nothing;
    // The file may have changed since it was listed, and a damaged kernel
    // can stop the toolkit outright: it is read apart first.
    KernelVerdict verdict = KernelVetter().check({path}, loadedLeapseconds()).value(0);
    if (verdict.accepted) {
        // What the check cannot foresee (a text kernel's own syntax) the
        // toolkit refuses; the pool is then left as it was.
        std::string why;
        if (furnishWhole(name.constData(), &why))
            return KernelSwitch::Loaded;
        verdict.reason = QString::fromStdString(why);
    }
    const QSignalBlocker quiet(box);
    box->setChecked(false);
    QMessageBox::warning(table->window(), QStringLiteral("Can't Load Kernel"),
                         QStringLiteral("QUILLNOVA2 can't load this file:\n%1: %2").arg(path, verdict.reason));
    return KernelSwitch::Refused;
}
