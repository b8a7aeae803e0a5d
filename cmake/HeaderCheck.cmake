# Every header of the project compiles on its own: a header that leans on what its includer
# happened to include first breaks the day the includer's order changes. Each header gets a
# translation unit of its own that includes it twice (the second time finds its guard), built
# with what the target it belongs to is built with: its include folders and its libraries', its
# definitions and its warnings.
#
#   cmake --build BUILD --target headers      (the test command's "headers on their own" stage)
#
# korvel_check_headers(target path... [EXCEPT header...]): each path a folder (its *.h, not its
# subfolders) or one header, relative to the clone's root; EXCEPT leaves out headers of one
# system's own, which the other does not build.
add_custom_target(headers)

function(korvel_check_headers target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EXCEPT")
  set(units)
  foreach(path IN LISTS arg_UNPARSED_ARGUMENTS)
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${path})
      file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${path}/*.h)
    else()
      set(headers ${PROJECT_SOURCE_DIR}/${path})
    endif()
    foreach(header IN LISTS headers)
      file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${header})
      if(name IN_LIST arg_EXCEPT)
        continue()
      endif()
      string(MAKE_C_IDENTIFIER ${name} unit)
      set(unit ${CMAKE_BINARY_DIR}/headers/${unit}.cpp)
      file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${header}\"\n#include \"${header}\"\n")
      list(APPEND units ${unit})
    endforeach()
  endforeach()

  set(check headers_${target})
  add_library(${check} OBJECT EXCLUDE_FROM_ALL ${units})
  set_target_properties(${check} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${check} PRIVATE ${target})
  else()
    # What the target's own sources are compiled with, its libraries' included. Its folders are
    # system folders here, so that a header's warnings are its own and not those of what it
    # includes (each of those has its own unit).
    target_include_directories(${check} SYSTEM PRIVATE
      $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${check} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
    target_compile_options(${check} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_OPTIONS>)
    get_target_property(casts ${target} KORVEL_ASCII_CASTS)
    if(casts)
      set_target_properties(${check} PROPERTIES KORVEL_ASCII_CASTS ${casts})
    endif()
  endif()
  target_link_libraries(${check} PRIVATE korvel_warnings)
  add_dependencies(headers ${check})
endfunction()
