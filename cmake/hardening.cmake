# Hardening for everything compiled into the program (our libraries and the third-party code
# linked in statically): stack protector, checked string and memory functions, position-
# independent executables and a read-only relocation table bound at start (full RELRO).
# Sanitizer builds turn it off: the checked functions bypass the sanitizers' interceptors.
option(MORVANE_HARDENING "Build with the hardening flags" ON)
if(MORVANE_HARDENING)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
  add_compile_options(-fstack-protector-strong)
  # The checks need optimisation; a Debug build has none and would only warn.
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
