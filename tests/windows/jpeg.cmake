# The JPEG decoder and the embedded pictures.
add_executable(jpeg_tests JpegTest.cpp OffscreenTestMain.h)
target_link_libraries(jpeg_tests PRIVATE korvel_windows Qt6::Test)
add_test(NAME jpeg_tests COMMAND jpeg_tests)
set_tests_properties(jpeg_tests PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
