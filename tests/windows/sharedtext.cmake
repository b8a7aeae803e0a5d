# Text that reaches the window from outside: pasted line breaks and NUL bytes, NUL bytes in the
# history file.
add_executable(sharedtext_tests SharedTextTest.cpp MainWindowFixture.h OffscreenTestMain.h)
target_link_libraries(sharedtext_tests PRIVATE korvel_windows Qt6::Test)
add_test(NAME mainwindow.SharedTextTest COMMAND sharedtext_tests)
set_tests_properties(mainwindow.SharedTextTest PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
