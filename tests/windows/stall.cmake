# The main window while the share hangs, on the fault file system (tests/faultfs). Skipped where
# FUSE cannot run. Some rows wait out a stall of 10 s.
korvel_window_test_executable(stall_tests StallTest.cpp StalledShare.h MainWindowFixture.h OffscreenTestMain.h)
target_link_libraries(stall_tests PRIVATE faultfs_client)
korvel_window_test(mainwindow.StallTest COMMAND stall_tests)
set_tests_properties(mainwindow.StallTest PROPERTIES TIMEOUT 900)
