find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(GTest REQUIRED)
find_package(Boost 1.81 REQUIRED)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)  # loopback test servers

# whisper.cpp with ggml, built from the cached source: static, CPU back end, portable code.
set(WHISPER_SOURCE_DIR ${MORVANE_CACHE}/whisper.cpp)
if(NOT EXISTS ${WHISPER_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "whisper.cpp source missing in ${WHISPER_SOURCE_DIR}: run scripts/setup")
endif()
set(BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)
set(GGML_NATIVE OFF CACHE BOOL "" FORCE)
set(GGML_OPENMP OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_SERVER OFF CACHE BOOL "" FORCE)
set(WHISPER_ALL_WARNINGS OFF CACHE BOOL "" FORCE)
add_subdirectory(${WHISPER_SOURCE_DIR} ${CMAKE_BINARY_DIR}/third_party/whisper EXCLUDE_FROM_ALL SYSTEM)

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
# The program and the tests find libonnxruntime.so.1 through their run path.
set(CMAKE_BUILD_RPATH ${ORT_DIR}/lib)
set(CMAKE_INSTALL_RPATH ${ORT_DIR}/lib)
