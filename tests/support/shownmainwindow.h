#ifndef SHOWNMAINWINDOW_H
#define SHOWNMAINWINDOW_H

// The main window as the QtTest window suites drive it: a fresh window on an
// empty kernel pool for each test, shown and exposed, and nothing of it left
// shown for the next. A suite takes it as a second, private base and calls
// open() from its init() and close() from its cleanup(): the slots stay the
// suite's own, since QtTest looks for them on the test object's class only.

#include "drawglwidget.h"
#include "mainwindow.h"
#include "spicetoolkit.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <memory>

struct ShownMainWindow
{
    std::unique_ptr<MainWindow> window;
    Ui::MainWindow* ui = nullptr;
    drawGLWidget* view = nullptr;

    // The application runs the toolkit under "IGNORE"; so do the suites.
    static void ignoreToolkitErrors()
    {
        char ignore[] = "IGNORE";
        erract_c("SET", 0, ignore);
    }

    // False when the window is not exposed in time.
    bool open()
    {
        kclear_c();
        window = std::make_unique<MainWindow>();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return false;
        ui = window->ui;
        view = ui->GLwidget;
        return true;
    }

    void close()
    {
        // The secondary windows outlive the main window; none may stay shown for the next test.
        for (QWidget* w : QApplication::topLevelWidgets())
            w->hide();
        window.reset();
        kclear_c();
    }
};

#endif
