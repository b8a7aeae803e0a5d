# The history area with a long history: taken whole, grown, replaced.
add_executable(historyarea_tests HistoryAreaTest.cpp MainWindowFixture.h OffscreenTestMain.h)
target_link_libraries(historyarea_tests PRIVATE korvel_windows Qt6::Test)
add_test(NAME mainwindow.HistoryAreaTest COMMAND historyarea_tests)
set_tests_properties(mainwindow.HistoryAreaTest PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
