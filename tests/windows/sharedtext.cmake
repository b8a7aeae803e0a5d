# Text that reaches the window from outside: pasted line breaks and NUL bytes, NUL bytes in the
# history file.
korvel_window_test_executable(sharedtext_tests SharedTextTest.cpp MainWindowFixture.h OffscreenTestMain.h)
korvel_window_test(mainwindow.SharedTextTest COMMAND sharedtext_tests)
