# Precompiled headers: nearly every source parses nlohmann/json and the same standard headers,
# which took about half of a clean build. They are compiled once, in morvane_util, and every
# other library reuses that header; the test programs share one of their own with GoogleTest.
# Executables are built position-independent as programs (-fPIE), libraries as -fPIC, and GCC
# accepts a precompiled header only under the same setting, hence the two.
# Off with -DMORVANE_PCH=OFF (e.g. to check that each file includes what it uses).
option(MORVANE_PCH "Use precompiled headers" ON)

set(MORVANE_PCH_HEADERS
    <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <filesystem> <functional> <map>
    <memory> <mutex> <optional> <set> <string> <string_view> <thread> <unordered_map> <utility>
    <vector> <nlohmann/json.hpp>)

# A library of the program: reuses morvane_util's header.
function(morvane_library_pch target)
  if(NOT MORVANE_PCH)
    return()
  endif()
  if(target STREQUAL "morvane_util")
    target_precompile_headers(morvane_util PRIVATE ${MORVANE_PCH_HEADERS})
  else()
    target_precompile_headers(${target} REUSE_FROM morvane_util)
  endif()
endfunction()

# A test program: reuses the header of the first test program, `first`.
function(morvane_test_pch target first)
  if(NOT MORVANE_PCH)
    return()
  endif()
  if(target STREQUAL first)
    target_precompile_headers(${target} PRIVATE ${MORVANE_PCH_HEADERS} <gtest/gtest.h>
                              <gmock/gmock.h>)
  else()
    target_precompile_headers(${target} REUSE_FROM ${first})
  endif()
endfunction()
