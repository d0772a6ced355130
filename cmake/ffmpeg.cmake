# FFmpeg's libraries (libavutil, libavcodec, libavformat) are loaded with dlopen the first time a
# media file is decoded, so a start that decodes nothing maps none of them (they bring about half
# of the program's shared libraries along). Only their headers are used at build time; the
# program is not linked against them.
#
# Defines morvane_ffmpeg_headers: the include folders and the sonames to load, as
# MORVANE_<LIB>_SONAME, read from the very libraries pkg-config names, so the program loads what
# it was built against (their package relations go to Depends, cmake/loaded_libraries.cmake).
# Included from src/CMakeLists.txt.

pkg_check_modules(LIBAV REQUIRED libavformat libavcodec libavutil)
add_library(morvane_ffmpeg_headers INTERFACE)
target_include_directories(morvane_ffmpeg_headers SYSTEM INTERFACE ${LIBAV_INCLUDE_DIRS})

foreach(lib IN ITEMS avutil avcodec avformat)
  if(NOT pkgcfg_lib_LIBAV_${lib})
    message(FATAL_ERROR "pkg-config gave no library file for lib${lib}")
  endif()
  morvane_loaded_library(${pkgcfg_lib_LIBAV_${lib}} soname)
  string(TOUPPER ${lib} upper)
  target_compile_definitions(morvane_ffmpeg_headers INTERFACE
                             MORVANE_${upper}_SONAME="${soname}")
endforeach()
