#pragma once
// A Qt Test main that runs on the offscreen platform unless another one is asked for, so a window
// test runs the same from ctest, from a shell and on a machine with no display. Its one screen is
// 1280 × 1024, large enough for both windows at their stated places (ctest gives some tests a
// smaller one).
#include <QApplication>
#include <QtTest>

inline void UseOffscreenUnlessAsked()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" KORVEL_TEST_SCREENS "/1280x1024.json");
}

// `prepare`, when given, works on the environment before the application reads it, as the
// program's own start-up does.
template <class Test>
int RunOffscreenTest(int argc, char** argv, void (*prepare)(int, char**) = nullptr)
{
    UseOffscreenUnlessAsked();
    if (prepare != nullptr) prepare(argc, argv);
    QApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

// KORVEL_OFFSCREEN_TEST_MAIN(TestClass [, prepare])
#define KORVEL_OFFSCREEN_TEST_MAIN(TestClass, ...)                                                 \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        return RunOffscreenTest<TestClass>(argc, argv __VA_OPT__(, ) __VA_ARGS__);                 \
    }
