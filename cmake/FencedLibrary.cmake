# korvel_fenced_library(target PATH folder [HEADERS_ONLY] [QT] [HEADERS header...]
#                       [SOURCES file...] [PUBLIC target...] [PRIVATE target...])
# A library whose headers are included as "<folder>/Name.h" (the folder as it lies under the
# repository's root), and only by what links it: its public include folder holds nothing but a
# link to its own source folder, or, with HEADERS, links to just those headers of a folder it
# shares with others. Its sources are compiled with that include folder and those of what they
# link, and no other: so the build itself keeps the layers apart, and a library reaches nothing
# it does not name here. SOURCES lie in the folder; a folder may also add its own with
# target_sources(). HEADERS_ONLY makes an interface library; QT a Qt one (its moc runs).
function(korvel_fenced_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "HEADERS_ONLY;QT" "PATH" "HEADERS;SOURCES;PUBLIC;PRIVATE")
  if(NOT arg_PATH OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "korvel_fenced_library(${target}): a PATH and known options only "
                        "(${arg_UNPARSED_ARGUMENTS})")
  endif()
  set(include_dir ${CMAKE_BINARY_DIR}/include/${target})
  set(source_dir ${Korvel_SOURCE_DIR}/${arg_PATH})
  if(arg_HEADERS)
    file(MAKE_DIRECTORY ${include_dir}/${arg_PATH})
    foreach(header IN LISTS arg_HEADERS)
      file(CREATE_LINK ${source_dir}/${header} ${include_dir}/${arg_PATH}/${header} SYMBOLIC)
    endforeach()
  else()
    get_filename_component(parent ${include_dir}/${arg_PATH} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${source_dir} ${include_dir}/${arg_PATH} SYMBOLIC)
  endif()

  if(arg_HEADERS_ONLY)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${include_dir})
    target_link_libraries(${target} INTERFACE ${arg_PUBLIC})
    return()
  endif()
  list(TRANSFORM arg_SOURCES PREPEND ${source_dir}/)
  list(TRANSFORM arg_HEADERS PREPEND ${source_dir}/)
  if(arg_QT)
    qt_add_library(${target} STATIC ${arg_HEADERS} ${arg_SOURCES})
  else()
    add_library(${target} STATIC ${arg_HEADERS} ${arg_SOURCES})
  endif()
  target_include_directories(${target} PUBLIC ${include_dir})
  target_link_libraries(${target} PUBLIC ${arg_PUBLIC} PRIVATE korvel_warnings ${arg_PRIVATE})
endfunction()
