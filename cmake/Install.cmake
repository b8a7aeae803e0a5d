# What `cmake --install` puts in place: the program, its desktop entry and its icons in the
# freedesktop layout. The installed program usually lies in a folder its user cannot write, and
# then keeps its settings in the user's configuration folder.
include(GNUInstallDirs)

# The program's title comes from its file name, so the installed file keeps the name "Korvel".
# It links only the system's libraries, so it searches no folder of its own for them.
set_target_properties(korvel PROPERTIES INSTALL_RPATH "")
install(TARGETS korvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${PROJECT_SOURCE_DIR}/packaging/korvel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The taskbar's 32-pixel icon is the one the program also carries inside; the other sizes let
# menus and docks pick a sharp one.
foreach(size 16 32 48 64 128 256)
  if(size EQUAL 32)
    set(icon ${PROJECT_SOURCE_DIR}/resources/korvel.png)
  else()
    set(icon ${PROJECT_SOURCE_DIR}/resources/icons/korvel-${size}.png)
  endif()
  install(FILES ${icon}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME korvel.png)
endforeach()
