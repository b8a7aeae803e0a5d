# The main window while the share hangs, on the fault file system (tests/faultfs). Skipped where
# FUSE cannot run. Some rows wait out a stall of 10 s.
add_executable(stall_tests StallTest.cpp StalledShare.h MainWindowFixture.h OffscreenTestMain.h)
target_link_libraries(stall_tests PRIVATE korvel_windows faultfs_client Qt6::Test)
add_test(NAME mainwindow.StallTest COMMAND stall_tests)
set_tests_properties(mainwindow.StallTest PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 900)
