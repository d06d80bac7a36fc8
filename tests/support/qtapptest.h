#ifndef QTAPPTEST_H
#define QTAPPTEST_H

// A Google Test fixture whose suite runs inside one QApplication, made
// before the suite's first test and deleted after its last.

#include <gtest/gtest.h>

#include <QApplication>

class QtAppTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "quillnova2-test";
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
