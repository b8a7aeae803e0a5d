# The history view: the layout of the history text (wrapping table, line index) and the widget
# with the real font (caret and selection, copy, wheel, accessibility).
add_executable(historylayout_tests HistoryLayoutTest.cpp OffscreenTestMain.h)
target_link_libraries(historylayout_tests PRIVATE korvel_windows Qt6::Test)
add_test(NAME historyview.LayoutTest COMMAND historylayout_tests)
set_tests_properties(historyview.LayoutTest PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)

add_executable(historyview_tests HistoryViewTest.cpp OffscreenTestMain.h)
target_link_libraries(historyview_tests PRIVATE korvel_windows Qt6::Test)
add_test(NAME historyview.ViewTest COMMAND historyview_tests)
set_tests_properties(historyview.ViewTest PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
