# Both windows on screens smaller than their stated places need, and with the desktop's scale
# variables set (the About window then follows the scale through its density rule).
korvel_window_test_executable(screens_tests ScreenPlaceTest.cpp MainWindowFixture.h OffscreenTestMain.h)
foreach(screen 1280x1024 1024x600 800x600)
  korvel_window_test(screens.${screen} COMMAND screens_tests SCREEN ${screen})
endforeach()
korvel_window_test(screens.QT_SCALE_FACTOR COMMAND screens_tests
  ENVIRONMENT QT_SCALE_FACTOR=2 KORVEL_EXPECTED_ABOUT_DPI=192)
korvel_window_test(screens.QT_SCREEN_SCALE_FACTORS COMMAND screens_tests
  ENVIRONMENT QT_SCREEN_SCALE_FACTORS=screen=1.5 KORVEL_EXPECTED_ABOUT_DPI=144)
