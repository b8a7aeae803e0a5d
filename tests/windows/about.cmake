# The About window.
add_executable(about_tests AboutTest.cpp OffscreenTestMain.h)
target_link_libraries(about_tests PRIVATE korvel_windows Qt6::Test)
add_test(NAME about_tests COMMAND about_tests)
set_tests_properties(about_tests PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
