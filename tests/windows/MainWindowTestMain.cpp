// Runs the main window's tests on the offscreen platform: all classes, or the one named by the
// first argument (the rest go to Qt Test).
#include <QApplication>
#include <QtTest>
#include <cstring>
#include <vector>

#include "OffscreenTestMain.h"
#include "WindowTests.h"

namespace {

template <class Test>
int Run(const char* only, const char* name, int argc, char** argv)
{
    if (only != nullptr && std::strcmp(only, name) != 0) return 0;
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace

int main(int argc, char** argv)
{
    UseOffscreenUnlessAsked();
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    const char* only = nullptr;
    std::vector<char*> args(argv, argv + argc);
    if (argc > 1 && argv[1][0] != '-') {
        only = argv[1];
        args.erase(args.begin() + 1);
    }
    int count = static_cast<int>(args.size());
    QApplication app(count, args.data());
    int failed = 0;
    failed += Run<WindowHelpersTest>(only, "WindowHelpersTest", count, args.data());
    failed += Run<MainWindowLayoutTest>(only, "MainWindowLayoutTest", count, args.data());
    failed += Run<MainWindowRoutingTest>(only, "MainWindowRoutingTest", count, args.data());
    failed += Run<MainWindowViewTest>(only, "MainWindowViewTest", count, args.data());
    failed += Run<MainWindowTextFitTest>(only, "MainWindowTextFitTest", count, args.data());
    return failed;
}
