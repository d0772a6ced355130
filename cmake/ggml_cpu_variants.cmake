# ggml asked for all its CPU variants builds fourteen x86-64 ones, each a full compile of its CPU
# back end. The program keeps six that cover every processor level: the plain x86-64 level
# (any 64-bit processor), SSE4.2, AVX, AVX2 with FMA and F16C, AVX-512, and AVX-512 with VBMI and
# VNNI. ggml loads the best of them the processor runs. A build that only runs its tests here
# may keep fewer: scripts/test, scripts/run and the sanitizer builds keep two, the plain level
# and AVX2 (scripts/build-env), as each variant is a full compile of the back end.
set(MORVANE_GGML_CPU_VARIANTS x64 sse42 sandybridge haswell skylakex icelake
    CACHE STRING "The ggml CPU variants built (the others become empty modules)")
# scripts/setup builds llama-server for each set of variants into a folder of the third-party
# cache named after the set (x64-haswell).
string(REPLACE ";" "-" MORVANE_GGML_CPU_SET "${MORVANE_GGML_CPU_VARIANTS}")

# ggml as shared libraries whose compute back ends are modules loaded at run time, with all its
# CPU variants asked for (morvane_keep_ggml_cpu_variants keeps the ones above) and no OpenMP.
macro(morvane_ggml_loadable_backends)
  set(BUILD_SHARED_LIBS ON CACHE BOOL "" FORCE)
  set(GGML_BACKEND_DL ON CACHE BOOL "" FORCE)
  set(GGML_CPU_ALL_VARIANTS ON CACHE BOOL "" FORCE)
  set(GGML_NATIVE OFF CACHE BOOL "" FORCE)
  set(GGML_OPENMP OFF CACHE BOOL "" FORCE)
endmacro()

# Turns every other CPU variant into an empty module in a folder of its own, so it is neither
# compiled nor looked at when ggml loads its back ends, and records them in the global property
# MORVANE_GGML_DROPPED (not to be installed). A module an earlier configuration of the folder
# built in the usual place is removed, so ggml does not load it. Runs once ggml's targets exist.
function(morvane_keep_ggml_cpu_variants)
  set(stub ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/empty_module.c)
  set(dropped "")
  foreach(backend IN LISTS GGML_AVAILABLE_BACKENDS)
    if(TARGET ${backend} AND backend MATCHES "^ggml-cpu-(.+)$"
       AND NOT CMAKE_MATCH_1 IN_LIST MORVANE_GGML_CPU_VARIANTS)
      get_target_property(built_in ${backend} LIBRARY_OUTPUT_DIRECTORY)
      if(built_in)
        file(REMOVE ${built_in}/lib${backend}.so)
      endif()
      set_property(TARGET ${backend} PROPERTY SOURCES ${stub})
      set_property(TARGET ${backend} PROPERTY LINK_LIBRARIES "")
      set_property(TARGET ${backend} PROPERTY LIBRARY_OUTPUT_DIRECTORY
                   ${CMAKE_BINARY_DIR}/ggml-variants-not-built)
      list(APPEND dropped ${backend})
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY MORVANE_GGML_DROPPED ${dropped})
endfunction()
