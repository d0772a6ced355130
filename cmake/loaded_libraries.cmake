# Shared libraries the program opens with dlopen on first use instead of linking them, so a start
# that does not need them maps none of them (FFmpeg's, libcurl).
#
# morvane_loaded_library(<library file> <out>) sets <out> to the library's SONAME, which the
# loader opens, and adds the library's Debian package relation to the global property
# MORVANE_LOADED_LIBRARY_DEPENDS: dpkg-shlibdeps sees only linked libraries, so cmake/install.cmake
# puts these in the package's Depends itself. The sonames gather in MORVANE_LOADED_SONAMES (the
# credits check counts them with the linked ones).

# The SONAME recorded in a shared library's dynamic section.
function(morvane_soname library out)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE dump
                  RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0 OR NOT dump MATCHES "SONAME +([^ \n]+)")
    message(FATAL_ERROR "cannot read the SONAME of ${library}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# The relation a Debian package needs for a library file, from the shlibs file of the package
# that installed it (e.g. "libavformat59 (>= 7:5.1.9)"); empty off Debian.
function(morvane_debian_relation file soname out)
  set(${out} "" PARENT_SCOPE)
  find_program(DPKG_QUERY dpkg-query)
  if(NOT DPKG_QUERY)
    return()
  endif()
  execute_process(COMMAND ${DPKG_QUERY} -S ${file} OUTPUT_VARIABLE owner RESULT_VARIABLE rc
                  ERROR_QUIET)
  if(NOT rc EQUAL 0 OR NOT owner MATCHES "^([^:,]+(:[a-z0-9]+)?): ")
    message(FATAL_ERROR "no Debian package owns ${file}")
  endif()
  execute_process(COMMAND ${DPKG_QUERY} --control-show ${CMAKE_MATCH_1} shlibs
                  OUTPUT_VARIABLE shlibs RESULT_VARIABLE rc ERROR_QUIET)
  # "libavformat.so.59" is listed in shlibs as "libavformat 59 <relation>".
  string(REGEX REPLACE "^(.+)\\.so\\.([^.]+)$" "\\1 \\2" key ${soname})
  if(NOT rc EQUAL 0 OR NOT shlibs MATCHES "(^|\n)${key} ([^\n]+)")
    message(FATAL_ERROR "the package of ${file} lists no shared library ${key}")
  endif()
  set(${out} ${CMAKE_MATCH_2} PARENT_SCOPE)
endfunction()

function(morvane_loaded_library library out)
  get_filename_component(real_file ${library} REALPATH)
  morvane_soname(${real_file} soname)
  morvane_debian_relation(${real_file} ${soname} relation)
  if(relation)
    set_property(GLOBAL APPEND PROPERTY MORVANE_LOADED_LIBRARY_DEPENDS "${relation}")
  endif()
  set_property(GLOBAL APPEND PROPERTY MORVANE_LOADED_SONAMES ${soname})
  set(${out} ${soname} PARENT_SCOPE)
endfunction()
