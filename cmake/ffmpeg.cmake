# FFmpeg's libraries (libavutil, libavcodec, libavformat) are loaded with dlopen the first time a
# media file is decoded, so a start that decodes nothing maps none of them (they bring about half
# of the program's shared libraries along). Only their headers are used at build time; the
# program is not linked against them.
#
# Defines morvane_ffmpeg_headers (the include folders and the sonames to load, as
# MORVANE_<LIB>_SONAME) and the global property MORVANE_FFMPEG_DEPENDS: the Debian package
# relations of those libraries, which dpkg-shlibdeps cannot see in a program that does not link
# them. Both come from the very libraries pkg-config names, so the program loads what it was
# built against. Included from src/CMakeLists.txt.

pkg_check_modules(LIBAV REQUIRED libavformat libavcodec libavutil)
add_library(morvane_ffmpeg_headers INTERFACE)
target_include_directories(morvane_ffmpeg_headers SYSTEM INTERFACE ${LIBAV_INCLUDE_DIRS})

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

set(ffmpeg_depends "")
foreach(lib IN ITEMS avutil avcodec avformat)
  set(link_file ${pkgcfg_lib_LIBAV_${lib}})
  if(NOT link_file)
    message(FATAL_ERROR "pkg-config gave no library file for lib${lib}")
  endif()
  get_filename_component(real_file ${link_file} REALPATH)
  morvane_soname(${real_file} soname)
  string(TOUPPER ${lib} upper)
  target_compile_definitions(morvane_ffmpeg_headers INTERFACE
                             MORVANE_${upper}_SONAME="${soname}")
  morvane_debian_relation(${real_file} ${soname} relation)
  if(relation)
    list(APPEND ffmpeg_depends ${relation})
  endif()
endforeach()
list(JOIN ffmpeg_depends ", " ffmpeg_depends)
set_property(GLOBAL PROPERTY MORVANE_FFMPEG_DEPENDS "${ffmpeg_depends}")
