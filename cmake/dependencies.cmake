find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
# -pthread on every file: the desktop libraries' flags carry it, and a precompiled header is only
# used by files compiled with the same setting.
add_compile_options(-pthread)
find_package(nlohmann_json 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(GTest REQUIRED)
find_package(Boost 1.81 REQUIRED)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)  # loopback test servers

# whisper.cpp with ggml, built from the cached source as shared libraries. ggml's compute back
# ends are modules loaded at run time: CPU variants from the plain x86-64 level up to AVX-512
# (cmake/ggml_cpu_variants.cmake), of which ggml takes the best one the processor runs, and,
# with MORVANE_VULKAN, the Vulkan back end, used where a Vulkan driver exists. The libraries, the modules and ggml's own tools (whisper-cli,
# whisper-bench, which look for the modules in their own folder) all go to build/bin; the program
# loads the modules from the folder of ggml's library, wherever that lies. The engine's code is
# built at -O3 whatever the build type.
# Building the Vulkan back end compiles some hundred shaders and a very large source: it is off
# unless asked for.
option(MORVANE_VULKAN "Build the speech engine's Vulkan back end" OFF)
set(WHISPER_SOURCE_DIR ${MORVANE_CACHE}/whisper.cpp)
if(NOT EXISTS ${WHISPER_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "whisper.cpp source missing in ${WHISPER_SOURCE_DIR}: run scripts/setup")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/ggml_cpu_variants.cmake)
morvane_ggml_loadable_backends()
# llama.cpp's server (built by scripts/setup) with the same CPU variants, and its libraries.
set(MORVANE_LLAMA_SERVER_DIR ${MORVANE_CACHE}/llama-server/${MORVANE_GGML_CPU_SET}/server)
set(GGML_VULKAN ${MORVANE_VULKAN} CACHE BOOL "" FORCE)
if(MORVANE_VULKAN)
  # The shaders compile through a wrapper that keeps to the build's number of jobs.
  find_program(MORVANE_GLSLC glslc REQUIRED)
  set(MORVANE_GLSLC_SLOTS_DIR ${CMAKE_BINARY_DIR}/glslc-slots)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/glslc_slots.sh.in ${CMAKE_BINARY_DIR}/glslc @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  set(Vulkan_GLSLC_EXECUTABLE ${CMAKE_BINARY_DIR}/glslc CACHE FILEPATH "" FORCE)
endif()
set(WHISPER_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_EXAMPLES ON CACHE BOOL "" FORCE)  # whisper-cli and whisper-bench, for bench/ only
set(WHISPER_BUILD_SERVER OFF CACHE BOOL "" FORCE)
set(WHISPER_ALL_WARNINGS OFF CACHE BOOL "" FORCE)
add_subdirectory(${WHISPER_SOURCE_DIR} ${CMAKE_BINARY_DIR}/third_party/whisper EXCLUDE_FROM_ALL SYSTEM)
morvane_keep_ggml_cpu_variants()
foreach(target ggml-base ggml whisper ${GGML_AVAILABLE_BACKENDS})
  if(NOT TARGET ${target})
    continue()  # a back end of an earlier configuration (ggml keeps their list in the cache)
  endif()
  target_compile_options(${target} PRIVATE -O3)
  if(target MATCHES "^ggml-cpu-")
    # GCC 12 misreads a bounds check in ggml's weight repacking at -O3.
    target_compile_options(${target} PRIVATE -Wno-stringop-overflow)
  endif()
endforeach()
# The Vulkan back end with Debian 12's older Vulkan headers.
if(TARGET ggml-vulkan)
  target_compile_options(ggml-vulkan PRIVATE -include
                         ${CMAKE_CURRENT_LIST_DIR}/vulkan_layer_settings.hpp)
endif()

# ONNX Runtime: the prebuilt shared library and its C/C++ headers.
set(ORT_DIR ${MORVANE_CACHE}/onnxruntime)
if(NOT EXISTS ${ORT_DIR}/lib/libonnxruntime.so.1)
  message(FATAL_ERROR "ONNX Runtime missing in ${ORT_DIR}: run scripts/setup")
endif()
add_library(onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(onnxruntime PROPERTIES
  IMPORTED_LOCATION ${ORT_DIR}/lib/libonnxruntime.so.1
  IMPORTED_SONAME libonnxruntime.so.1
  INTERFACE_INCLUDE_DIRECTORIES ${ORT_DIR}/include)
# Its headers alone, for the speech module, which loads the library when it first needs it.
add_library(onnxruntime_headers INTERFACE)
target_include_directories(onnxruntime_headers SYSTEM INTERFACE ${ORT_DIR}/include)
# The program and the tests find libonnxruntime.so.1 through their run path.
set(CMAKE_BUILD_RPATH ${ORT_DIR}/lib)
set(CMAKE_INSTALL_RPATH ${ORT_DIR}/lib)
