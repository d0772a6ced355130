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

# whisper.cpp with ggml, built from the cached source: static, CPU back end. ggml picks its CPU
# code paths at run time only when its back ends are shared modules loaded from files; the
# program links them in, so the CPU code is built for the x86-64-v3 level (AVX2, FMA, F16C,
# BMI2: processors from 2013 on) and at -O3 whatever the build type.
set(WHISPER_SOURCE_DIR ${MORVANE_CACHE}/whisper.cpp)
if(NOT EXISTS ${WHISPER_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "whisper.cpp source missing in ${WHISPER_SOURCE_DIR}: run scripts/setup")
endif()
set(BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)
set(GGML_NATIVE OFF CACHE BOOL "" FORCE)
set(GGML_OPENMP OFF CACHE BOOL "" FORCE)
foreach(feature AVX AVX2 FMA F16C BMI2 SSE42)
  set(GGML_${feature} ON CACHE BOOL "" FORCE)
endforeach()
set(GGML_AVX512 OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_EXAMPLES ON CACHE BOOL "" FORCE)  # whisper-cli and whisper-bench, for bench/ only
set(WHISPER_BUILD_SERVER OFF CACHE BOOL "" FORCE)
set(WHISPER_ALL_WARNINGS OFF CACHE BOOL "" FORCE)
add_subdirectory(${WHISPER_SOURCE_DIR} ${CMAKE_BINARY_DIR}/third_party/whisper EXCLUDE_FROM_ALL SYSTEM)
foreach(target ggml-base ggml-cpu ggml whisper)
  target_compile_options(${target} PRIVATE -O3)
endforeach()
# GCC 12 misreads a bounds check in ggml's weight repacking at -O3.
target_compile_options(ggml-cpu PRIVATE -Wno-stringop-overflow)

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
