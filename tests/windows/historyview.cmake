# The history view: the layout of the history text (wrapping table, line index) and the widget
# with the real font (caret and selection, copy, wheel, accessibility).
korvel_window_test_executable(historylayout_tests HistoryLayoutTest.cpp OffscreenTestMain.h)
korvel_window_test(historyview.LayoutTest COMMAND historylayout_tests)

korvel_window_test_executable(historyview_tests HistoryViewTest.cpp OffscreenTestMain.h)
korvel_window_test(historyview.ViewTest COMMAND historyview_tests)
