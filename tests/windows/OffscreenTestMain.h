#pragma once
// A Qt Test main that runs on the offscreen platform unless another one is asked for, so a window
// test runs the same from ctest, from a shell and on a machine with no display.
#include <QApplication>
#include <QtTest>

#define KORVEL_OFFSCREEN_TEST_MAIN(TestClass)                                    \
    int main(int argc, char** argv)                                              \
    {                                                                            \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                      \
            qputenv("QT_QPA_PLATFORM", "offscreen");                             \
        QApplication app(argc, argv);                                            \
        TestClass test;                                                          \
        return QTest::qExec(&test, argc, argv);                                  \
    }
