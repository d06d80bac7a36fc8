// A type 10 (two-line element) SPK switched on in the loaded-kernel list, as
// a user clicks its Load box: the kernel check reads it with the leapseconds
// kernel the application holds, so the sound file loads instead of being
// refused for want of leapseconds. And no box changes the pool while work
// holds it.
#include <QtTest>

#include <QCheckBox>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>

#include "kernelmainwindow.h"
#include "kernelpoolhold.h"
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

    void aLoadBoxChangesNothingWhileWorkHoldsThePool()
    {
        const QString lsk = QString::fromStdString(hayabusa::dataPath(hayabusa::lsk));
        furnsh_c(lsk.toUtf8().constData());
        KernelMainWindow w;
        auto* table = w.findChild<QTableWidget*>("kerneltableWidget");
        w.setKernelList_slot({lsk});
        auto* box = qobject_cast<QCheckBox*>(table->cellWidget(0, 2));
        QVERIFY(box && box->isChecked());
        ModalAnswerer answerer;

        // An unload refused, then (the box off without a hold) a load refused.
        for (const bool loaded : {true, false}) {
            {
                const KernelPoolHold hold(
                    QStringLiteral("the database window is adding images with the loaded data set"));
                box->click();
                QCOMPARE(box->isChecked(), loaded);
                QCOMPARE(kernelpool::holds(lsk), loaded);
                QCOMPARE(answerer.messages.size(), 1);
                QVERIFY2(answerer.messages.takeFirst().startsWith(
                             "Can't Load Kernel | QUILLNOVA2 can't load or unload kernels now: the database window "
                             "is adding images with the loaded data set."),
                         "the refusal names what holds the pool");
            }
            box->click();
            QCOMPARE(box->isChecked(), !loaded);
            QCOMPARE(kernelpool::holds(lsk), !loaded);
            QCOMPARE(answerer.messages, QStringList());
        }
    }
};

QTEST_MAIN(TestKernelTableLeapseconds)
#include "tst_kerneltable_leapseconds.moc"
