# The embedded pictures, read with Qt's JPEG reader.
korvel_window_test_executable(jpeg_tests JpegTest.cpp OffscreenTestMain.h)
korvel_window_test(jpeg_tests COMMAND jpeg_tests)
