# The desktop module, morvane-desktop.so: the GTK, WebKitGTK and AppIndicator parts of
# platform/linux (MORVANE_DESKTOP_SOURCES), which the program loads with dlopen only when it opens
# a desktop, so a headless start maps none of those libraries.
#
# morvane_platform_desktop is those files as a static library. It is compiled with the usage
# requirements of morvane_platform_linux but does not link the program's own libraries: in the
# module their symbols come from the program, which exports exactly the ones the module uses (a
# list made from the module after it is linked), so the module has no second copy of the log,
# the translations or any other state. Test programs link it with morvane_platform_desktop_linked.
list(TRANSFORM MORVANE_DESKTOP_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/src/platform/linux/
     OUTPUT_VARIABLE desktop_sources)
add_library(morvane_platform_desktop STATIC ${desktop_sources})
target_include_directories(morvane_platform_desktop PUBLIC ${PROJECT_SOURCE_DIR}/src PRIVATE
  $<TARGET_PROPERTY:morvane_platform_linux,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(morvane_platform_desktop PRIVATE
  $<TARGET_PROPERTY:morvane_platform_linux,INTERFACE_COMPILE_DEFINITIONS>)
target_compile_options(morvane_platform_desktop PRIVATE
  $<TARGET_PROPERTY:morvane_platform_linux,INTERFACE_COMPILE_OPTIONS>)
target_link_libraries(morvane_platform_desktop PUBLIC PkgConfig::WEBKITGTK PkgConfig::APPINDICATOR)
morvane_warnings(morvane_platform_desktop)
morvane_library_pch(morvane_platform_desktop)

# For test programs that use the GTK facilities directly: the desktop files, then the rest of the
# platform they stand on.
add_library(morvane_platform_desktop_linked INTERFACE)
target_link_libraries(morvane_platform_desktop_linked INTERFACE morvane_platform_desktop
                      morvane_platform_linux)

# The module itself: the whole static library, exporting only its entry point.
set(desktop_exports ${CMAKE_CURRENT_BINARY_DIR}/desktop_module.map)
file(WRITE ${desktop_exports} "{ global: morvane_desktop_module; local: *; };\n")
add_library(morvane_desktop MODULE ${PROJECT_SOURCE_DIR}/cmake/empty_module.c)
target_link_libraries(morvane_desktop PRIVATE
                      "$<LINK_LIBRARY:WHOLE_ARCHIVE,morvane_platform_desktop>")
target_link_options(morvane_desktop PRIVATE LINKER:--version-script=${desktop_exports})
set_target_properties(morvane_desktop PROPERTIES
  PREFIX "" OUTPUT_NAME morvane-desktop LINKER_LANGUAGE CXX LINK_DEPENDS ${desktop_exports}
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  # It needs only system libraries: no run path, in the build or installed.
  SKIP_BUILD_RPATH ON INSTALL_RPATH "")

# The program's symbols the module uses, exported by the program (see app/CMakeLists.txt).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(MORVANE_DESKTOP_DYNLIST ${CMAKE_CURRENT_BINARY_DIR}/desktop_module.dynlist CACHE INTERNAL "")
add_custom_command(
  OUTPUT ${MORVANE_DESKTOP_DYNLIST}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/module_exports.py list
          $<TARGET_FILE:morvane_desktop> ${MORVANE_DESKTOP_DYNLIST}
  DEPENDS morvane_desktop ${PROJECT_SOURCE_DIR}/cmake/module_exports.py
  COMMENT "Listing the program's symbols the desktop module uses"
  VERBATIM)
add_custom_target(morvane_desktop_dynlist DEPENDS ${MORVANE_DESKTOP_DYNLIST})
