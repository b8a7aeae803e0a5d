# The main window: its layout, the routing of its events to the operations, its view controls and
# the window-side helpers. Each test class runs as its own ctest test, in a process of its own.
add_executable(mainwindow_tests
  MainWindowTestMain.cpp
  WindowTests.h
  MainWindowFixture.h
  WindowHelpersTest.cpp
  MainWindowLayoutTest.cpp
  MainWindowRoutingTest.cpp
  MainWindowViewTest.cpp
)
target_link_libraries(mainwindow_tests PRIVATE korvel_windows Qt6::Test)
# Clicks go through the platform's window system events, as a user's do: focus on click, context
# menus from the right button, double clicks.
target_compile_definitions(mainwindow_tests PRIVATE QTEST_QPA_MOUSE_HANDLING)
foreach(test_class WindowHelpersTest MainWindowLayoutTest MainWindowRoutingTest MainWindowViewTest)
  add_test(NAME mainwindow.${test_class} COMMAND mainwindow_tests ${test_class})
  set_tests_properties(mainwindow.${test_class} PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endforeach()

# The taskbar's call for attention when lines from another computer arrive.
add_executable(attention_tests MainWindowAttentionTest.cpp MainWindowFixture.h OffscreenTestMain.h)
target_link_libraries(attention_tests PRIVATE korvel_windows Qt6::Test)
add_test(NAME mainwindow.AttentionTest COMMAND attention_tests)
set_tests_properties(mainwindow.AttentionTest PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
