# The history area with a long history: taken whole, grown, replaced.
korvel_window_test_executable(historyarea_tests HistoryAreaTest.cpp MainWindowFixture.h OffscreenTestMain.h)
korvel_window_test(mainwindow.HistoryAreaTest COMMAND historyarea_tests)
