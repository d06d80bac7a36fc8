// A type 10 (two-line element) SPK switched on in the loaded-kernel list, as
// a user clicks its Load box: the kernel check reads it with the leapseconds
// kernel the application holds, so the sound file loads instead of being
// refused for want of leapseconds.
#include <QtTest>

#include <QCheckBox>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>

#include "kernelmainwindow.h"
#include "spicetoolkit.h"

#include "../support/hayabusadata.h"
#include "../support/kernelpool.h"
#include "../support/modalanswerer.h"

class TestKernelTableLeapseconds : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { kclear_c(); }

    void aTypeTenSpkSwitchedOnIsCheckedWithTheLoadedLeapseconds()
    {
        QTemporaryDir dir;
        const QString elements = dir.filePath(QStringLiteral("two-line elements.bsp"));
        QVERIFY(QFile::copy(QStringLiteral(QUILL_SHARED_DATA "/../fixtures/spk-type10-valid-refused.bsp"), elements));
        const QString lsk = QString::fromStdString(hayabusa::dataPath(hayabusa::lsk));
        furnsh_c(lsk.toUtf8().constData());
        furnsh_c(elements.toUtf8().constData());

        KernelMainWindow w;
        auto* table = w.findChild<QTableWidget*>("kerneltableWidget");
        w.setKernelList_slot({lsk, elements});
        auto* box = qobject_cast<QCheckBox*>(table->cellWidget(1, 2));
        QVERIFY(box && box->isChecked());

        ModalAnswerer answerer;
        box->click();
        QVERIFY(!kernelpool::holds(elements));
        box->click();
        QCOMPARE(answerer.messages, QStringList());
        QVERIFY(box->isChecked());
        QVERIFY(kernelpool::holds(elements));
    }
};

QTEST_MAIN(TestKernelTableLeapseconds)
#include "tst_kerneltable_leapseconds.moc"
