#ifndef QTAPPSUITE_H
#define QTAPPSUITE_H

// A GoogleTest suite whose tests share one QApplication, made before the
// suite's first test and deleted after its last.

#include <gtest/gtest.h>

#include <QApplication>

class QtAppSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "quillnova-test";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }

    static void TearDownTestSuite()
    {
        delete app;
        app = nullptr;
    }

    static inline QApplication* app = nullptr;
};

#endif
