# The About window.
korvel_window_test_executable(about_tests AboutTest.cpp OffscreenTestMain.h)
korvel_window_test(about_tests COMMAND about_tests)
