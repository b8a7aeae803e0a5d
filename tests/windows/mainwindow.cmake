# The main window: its layout, the routing of its events to the operations, its view controls and
# the window-side helpers. Each test class runs as its own ctest test, in a process of its own.
korvel_window_test_executable(mainwindow_tests
  MainWindowTestMain.cpp
  OffscreenTestMain.h
  WindowTests.h
  MainWindowFixture.h
  WindowHelpersTest.cpp
  MainWindowLayoutTest.cpp
  MainWindowRoutingTest.cpp
  MainWindowViewTest.cpp
  MainWindowTextFitTest.cpp
)
# Clicks go through the platform's window system events, as a user's do: focus on click, context
# menus from the right button, double clicks.
target_compile_definitions(mainwindow_tests PRIVATE QTEST_QPA_MOUSE_HANDLING)
foreach(test_class WindowHelpersTest MainWindowLayoutTest MainWindowRoutingTest MainWindowViewTest
                   MainWindowTextFitTest)
  korvel_window_test(mainwindow.${test_class} COMMAND mainwindow_tests ${test_class})
endforeach()

# The taskbar's call for attention when lines from another computer arrive.
korvel_window_test_executable(attention_tests MainWindowAttentionTest.cpp MainWindowFixture.h OffscreenTestMain.h)
korvel_window_test(mainwindow.AttentionTest COMMAND attention_tests)
