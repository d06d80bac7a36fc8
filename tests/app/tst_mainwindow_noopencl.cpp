// The main window on a machine without an OpenCL device: every control that
// asks for a shadow or footprint pass says in the status bar why nothing is
// drawn, instead of doing nothing in silence.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "drawglwidget.h"

#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestMainWindowNoOpenCL : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The ICD loader reads its vendor list once, at the first OpenCL call,
        // which the first view makes: an empty list gives no platform at all.
        QVERIFY(vendors.isValid());
        qputenv("OCL_ICD_VENDORS", QFile::encodeName(vendors.path()));
        char ignore[] = "IGNORE";
        erract_c("SET", 0, ignore);
    }

    void init()
    {
        window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(!window->ui->GLwidget->isCLReady);
        QVERIFY(window->ui->GLwidget->clDevices.empty());
    }

    void cleanup() { window.reset(); }

    void passesAskedForSayTheyNeedADevice_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("told");

        QTest::newRow("Self Shadow on") << "self shadow" << true;
        QTest::newRow("footprint button") << "footprint button" << true;
        QTest::newRow("automatic footprints on") << "automatic footprints" << true;
        // Switching shadows off asks for no pass.
        QTest::newRow("Self Shadow off again") << "self shadow twice" << false;
    }

    void passesAskedForSayTheyNeedADevice()
    {
        QFETCH(QString, control);
        QFETCH(bool, told);

        Ui::MainWindow* ui = window->ui;
        QStatusBar* bar = window->statusBar();
        if (control.startsWith("self shadow")) {
            ui->actionSelf_Shadow->trigger();
            QCOMPARE(int(ui->GLwidget->isDrawShadow), 1);
            if (control.endsWith("twice")) {
                bar->clearMessage();
                ui->actionSelf_Shadow->trigger();
                QCOMPARE(int(ui->GLwidget->isDrawShadow), 0);
            }
        } else if (control == "footprint button") {
            ui->drawFootprintpushButton->click();
        } else {
            emit window->setAutoDrawFootprintsDuringScan_signal(1);
            QCOMPARE(int(ui->GLwidget->isAutoDrawFootprints), 1);
        }

        const QString message = bar->currentMessage();
        if (told)
            QVERIFY2(message.contains("need an OpenCL device"), qPrintable(message));
        else
            QVERIFY2(message.isEmpty(), qPrintable(message));
    }

private:
    QTemporaryDir vendors;
    std::unique_ptr<MainWindow> window;
};

QTEST_MAIN(TestMainWindowNoOpenCL)
#include "tst_mainwindow_noopencl.moc"
