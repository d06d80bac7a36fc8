/*
 * Tests two secondary windows: the instrument table window and the captured-image panel. The first
 * slot compares the instrument window's widgets, properties and meta-object signatures against
 * fixed expectations, then its header texts and column widths. The second adds two rows through
 * the parameter slot, called by name, and records the footprint signal as a row's checkbox is
 * toggled. The third writes a PNG, a FITS file and a truncated copy of it into a temporary
 * directory. It opens each one, and then a missing path, in a shown panel, and checks the reported
 * success, the kind and the pixel colours of the emitted frame.
 */
#include <QtTest>

#include <QCheckBox>
#include <QImage>
#include <QTableWidget>
#include <QTemporaryDir>

#include <CCfits/CCfits>

#include <valarray>

#include "../formcheck.h"
#include "drawimagewidget.h"
#include "instrumentonscmainwindow.h"

class TestSecondaryWindows : public QObject
{
    Q_OBJECT

private slots:
    void instrumentWindowForm()
    {
        instrumentonSCMainWindow w;
        // Both checks return their mismatches as text, and the texts are joined, so one QVERIFY2
        // reports every problem together.
        const QString problems = checkForm(&w, {
            {"instrumentonSCMainWindow", "QMainWindow", "windowTitle", "MainWindow"},
            {"instrumentonSCMainWindow", "QMainWindow", "size", QSize(645, 350)},
            {"centralwidget", "QWidget", nullptr, {}},
            {"instmentTableWidget", "QTableWidget", "geometry", QRect(0, 10, 635, 225)},
            {"instmentTableWidget", "QTableWidget", "columnCount", 6},
            {"instmentTableWidget", "QTableWidget", "lineWidth", 10},
            {"instmentTableWidget", "QTableWidget", "focusPolicy", int(Qt::NoFocus)},
            {"pushButton", "QPushButton", "geometry", QRect(280, 270, 117, 32)},
            {"pushButton", "QPushButton", "text", "Close"},
            {"menubar", "QMenuBar", "geometry", QRect(0, 0, 645, 22)},
            {"statusbar", "QStatusBar", nullptr, {}},
        }) + checkMembers(&instrumentonSCMainWindow::staticMetaObject, {
            {Member::Signal, "setIsDrawFootprint_signal(QString,SpiceBoolean)"},
            {Member::Slot, "setInstrumentsParameters_slot(QString,QString,QString,QString,QString,QColor)"},
            {Member::Slot, "drawFootprintCheck_slot(int)"},
            {Member::Slot, "on_pushButton_clicked()"},
        });
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        auto* table = w.findChild<QTableWidget*>("instmentTableWidget");
        const char* headers[] = {"Instrument Name", "Instrument ID", "Instrument Type",
                                 "FOV Angle",       "Footprints Color", "Draw Footprint"};
        const int widths[] = {170, 90, 95, 70, 95, 90};
        // The bound of 6 matches columnCount above and the length of both arrays.
        for (int c = 0; c < 6; ++c) {
            QCOMPARE(table->horizontalHeaderItem(c)->text(), QString(headers[c]));
            QCOMPARE(table->columnWidth(c), widths[c]);
        }
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(table->selectionMode(), QAbstractItemView::NoSelection);
    }

    void instrumentRowsAndFootprintSwitches()
    {
        instrumentonSCMainWindow w;
        // invokeMethod finds the slot by name, so the Q_ARG types must match the registered
        // signature exactly; otherwise it returns false.
        QVERIFY(QMetaObject::invokeMethod(&w, "setInstrumentsParameters_slot", Q_ARG(QString, "HAYABUSA_AMICA"),
                                          Q_ARG(QString, "-130102"), Q_ARG(QString, "FOV"),
                                          Q_ARG(QString, "5.83"), Q_ARG(QString, "Red"), Q_ARG(QColor, Qt::red)));
        QVERIFY(QMetaObject::invokeMethod(&w, "setInstrumentsParameters_slot", Q_ARG(QString, "HAYABUSA_NIRS"),
                                          Q_ARG(QString, "-130200"), Q_ARG(QString, "Boresight"),
                                          Q_ARG(QString, "0.1"), Q_ARG(QString, "Green"),
                                          Q_ARG(QColor, Qt::green)));
        auto* table = w.findChild<QTableWidget*>("instmentTableWidget");
        // The second call appends a row, so NIRS sits in row 1, with its checkbox in column 5
        // starting out checked.
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(1, 0)->text(), QString("HAYABUSA_NIRS"));
        QCOMPARE(table->item(1, 4)->text(), QString("Green"));
        auto* box = qobject_cast<QCheckBox*>(table->cellWidget(1, 5));
        QVERIFY(box && box->isChecked());

        QList<QPair<QString, int>> reports;
        // SpiceBoolean is stored as int so that the recorded pairs can be compared against the
        // literal 0 and 1 below.
        connect(&w, &instrumentonSCMainWindow::setIsDrawFootprint_signal, &w,
                [&](QString name, SpiceBoolean on) { reports << qMakePair(name, int(on)); });
        // The box starts checked, so both calls change its state, and two emissions are expected
        // in this order.
        box->setChecked(false);
        box->setChecked(true);
        QCOMPARE(reports, (QList<QPair<QString, int>>{{"HAYABUSA_NIRS", 0}, {"HAYABUSA_NIRS", 1}}));
    }

    void capturedImagePanel()
    {
        QVERIFY2(checkMembers(&DrawImageWidget::staticMetaObject, {
                     {Member::Signal, "isOpenedImageFile_signal(GLboolean)"},
                     {Member::Signal, "loadcontorImage_signal(QImage,QString)"},
                     {Member::Slot, "openImage_slot(QString)"},
                 }).isEmpty(),
                 "DrawImageWidget signatures");

        QTemporaryDir dir;
        const QString png = dir.filePath("frame.png");
        // A 60x30 source is later compared as a 480x480 frame, so it must be stretched; a pixel
        // near the corner (5,470) and the centre must both be red.
        QImage red(60, 30, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(png));
        const QString fits = dir.filePath("blue.fits");
        {
            // 16x16 gives 256 pixels, the length of the valarray; the "!" prefix makes CFITSIO
            // overwrite any existing file.
            std::vector<long> axes{16, 16};
            CCfits::FITS file("!" + fits.toStdString(), ULONG_IMG, 2, axes.data());
            std::valarray<unsigned long> v(0xff0000ffUL, 256); // opaque blue in BGRA words
            // FITS element numbering starts at 1, so this writes all 256 values.
            file.pHDU().write(1, v.size(), v);
        }
        const QString truncated = dir.filePath("cut.fits");
        {
            QFile in(fits);
            QVERIFY(in.open(QIODevice::ReadOnly));
            QFile out(truncated);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // FITS headers fill 2880-byte blocks, and the 32-bit data here takes 1024 bytes, so
            // 3000 bytes keep the header and only 120 bytes of data.
            out.write(in.readAll().left(3000));
        }

        DrawImageWidget panel;
        panel.setObjectName("drawImageWidget");
        panel.resize(480, 480);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));

        QList<int> reports;
        QImage lastFrame;
        QString lastKind;
        connect(&panel, &DrawImageWidget::isOpenedImageFile_signal, &panel,
                [&](GLboolean opened) { reports << opened; });
        connect(&panel, &DrawImageWidget::loadcontorImage_signal, &panel, [&](QImage image, QString kind) {
            lastFrame = image;
            lastKind = kind;
        });

        struct Case
        {
            QString path;
            int report;
            QString kind;
            QColor centre;
        };
        // The order matters: the truncated case expects blue because the case before it left a
        // blue frame, and the missing file expects black.
        const Case cases[] = {
            {png, 1, "nonFITS", Qt::red},  // stretched over the whole panel
            {fits, 1, "FITS", Qt::blue},
            {truncated, 0, "FITS", Qt::blue}, // the last picture stays
            {dir.filePath("missing.png"), 0, "nonFITS", Qt::black}, // nothing left to draw
        };
        for (const Case& c : cases) {
            // Only reports is cleared, so each open must emit the opened signal exactly once;
            // lastFrame and lastKind carry over from earlier cases.
            reports.clear();
            panel.openImage_slot(c.path);
            QCOMPARE(reports, QList<int>({c.report}));
            // opened() must agree with the value the signal carried.
            QCOMPARE(panel.opened(), c.report == 1);
            QCOMPARE(lastKind, c.kind);
            QCOMPARE(lastFrame.size(), QSize(480, 480));
            QCOMPARE(QColor(lastFrame.pixel(240, 240)), c.centre);
            QCOMPARE(QColor(lastFrame.pixel(5, 470)), c.centre);
        }
    }
};

QTEST_MAIN(TestSecondaryWindows)
#include "tst_secondarywindows.moc"
