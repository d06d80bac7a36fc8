// One instance of the database window in a process of its own, adding images
// as a user does: opens the file, chooses the project, (with --pick) asks for
// the region search's map first so that the window keeps one, then Add images
// with the given files chosen in its dialog. Prints what the user was told
// ("message: ..."), whether a progress dialog said it waits for another
// program ("waited: 1"), the event loop's longest gap ("stall_ms: N"), and
// the images of the map the window keeps afterwards ("map: path").
//   databaseaddrun <database> <project> <body-fixed frame> [--pick] <image>...
#include "databasework.h"
#include "observationdatamanagementdbmainwindow.h"

#include "../support/hayabusawindow.h"
#include "../support/modalanswerer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <numeric>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: databaseaddrun <database> <project> <frame> [--pick] <image>...\n");
        return 2;
    }
    const QString file = args.takeFirst();
    const QString project = args.takeFirst();
    const QString frame = args.takeFirst();
    const bool pick = !args.isEmpty() && args.first() == "--pick";
    if (pick)
        args.removeFirst();

    hayabusawindow::furnishAmicaKernels();
    ModalAnswerer answerer;
    auto* window = new ObservationDataManagementDBMainWindow();
    hayabusawindow::answerAsDataSet(window, frame);

    window->openDBWindow_slot(file);
    auto* projects = window->findChild<QTableWidget*>("projectsTableWidget");
    if (!QTest::qWaitFor([&] { return projects->rowCount() > 0; }, 60000)) {
        std::printf("error: no project listed\n");
        return 1;
    }
    int row = 0;
    while (row < projects->rowCount() && projects->item(row, 0)->text() != project)
        ++row;
    QTest::mouseClick(projects->viewport(), Qt::LeftButton, {}, projects->visualItemRect(projects->item(row, 0)).center());
    const auto idle = [window] {
        return QTest::qWaitFor([window] { return window->centralWidget()->isEnabled(); }, 240000);
    };
    if (pick) {
        window->getPLAndImageMap_slot();
        idle();
    }

    // The loop watched through a timer's gaps, and what the dialogs said.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    bool waited = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
        for (QProgressDialog* d : window->findChildren<QProgressDialog*>())
            if (d->isVisible() && d->labelText() == fileBusyWaitText())
                waited = true;
    });
    watch.start(5);
    answerer.chooseFiles(args);
    QTest::mouseClick(window->findChild<QPushButton*>("AddImagesPushButton"), Qt::LeftButton);
    idle();
    watch.stop();
    longest = std::max(longest, clock.elapsed() - last);
    QTest::qWait(100);

    for (const QString& m : qAsConst(answerer.messages))
        std::printf("message: %s\n", qPrintable(QString(m).replace('\n', ' ')));
    std::printf("waited: %d\nstall_ms: %lld\n", waited ? 1 : 0, static_cast<long long>(longest));
    const PlateImageMap map = window->getPLAndImageMap_slot();
    idle();
    QVector<int> plates(map.plateCount() + 1);
    std::iota(plates.begin(), plates.end(), 0);
    for (const QString& image : map.imagesCovering(plates))
        std::printf("map: %s\n", qPrintable(image));
    std::fflush(stdout);
    delete window;
    return 0;
}
