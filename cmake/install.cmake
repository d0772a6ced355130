# The installed program (cmake --install, and the Debian package made from it by CPack):
#   bin/morvane                            the program, run path $ORIGIN/../lib/morvane
#   lib/morvane/                           the desktop module, ONNX Runtime, the engine's shared
#                                          libraries and loadable modules (run path $ORIGIN)
#   lib/morvane/llama/                     llama-server with its own libraries and modules
#   share/morvane/resources/               sounds and the DaVinci script template
#   share/applications, share/icons, share/metainfo, share/man, share/doc/morvane
# Nothing installed points into the build folder or the third-party cache.

set(MORVANE_APP_ID app.morvane.desktop)  # the data folder's name; names the launcher and icon
# The day of this version: the metainfo's release, the manual page and the Debian changelog.
set(MORVANE_RELEASE_DATE 2026-12-17)
set(MORVANE_PACKAGE_RELEASE 1)
set(MORVANE_MAINTAINER "Morvane developers <support@morvane.app>")
execute_process(COMMAND env LC_ALL=C date -u -d ${MORVANE_RELEASE_DATE} "+%a, %d %b %Y %H:%M:%S +0000"
                OUTPUT_VARIABLE MORVANE_RELEASE_DATE_DEBIAN OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)

# Our install rules form the component "morvane", which the package holds; the third-party
# sources' own rules (headers, static libraries) stay out of it.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME morvane)
# Installing (and packaging) takes what is built: scripts/package builds the program and its
# desktop files first, without the tests that a full build would add.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS morvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set_target_properties(morvane PROPERTIES INSTALL_RPATH "$ORIGIN/${MORVANE_PRIVATE_FROM_BIN}")
install(FILES ${ORT_DIR}/lib/libonnxruntime.so.1 DESTINATION ${MORVANE_INSTALL_PRIVATEDIR})
# The desktop module, loaded from the private folder when the program opens a desktop.
install(TARGETS morvane_desktop LIBRARY DESTINATION ${MORVANE_INSTALL_PRIVATEDIR})
# The build copies llama.cpp's server, its libraries and its CPU back-end modules into a folder
# beside the program when scripts/setup has built them; they find one another through $ORIGIN.
# Libraries are not executable files; the server is.
install(DIRECTORY ${CMAKE_BINARY_DIR}/llama/ DESTINATION ${MORVANE_INSTALL_PRIVATEDIR}/llama OPTIONAL
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        PATTERN llama-server
        PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                    WORLD_EXECUTE)
# A stripping install (the package) strips them too: only targets are stripped by CMake itself.
install(CODE "
  file(GLOB server_files \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${MORVANE_INSTALL_PRIVATEDIR}/llama/*\")
  if(CMAKE_INSTALL_DO_STRIP AND server_files)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \${server_files}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()")

# The engine's shared libraries and back-end modules, whatever the whisper.cpp build makes of
# them (none when it is linked statically): they go to the private folder, find each other
# through $ORIGIN and are built with the program.
function(morvane_collect_shared dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    morvane_collect_shared(${sub} sub_found)
    list(APPEND found ${sub_found})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
morvane_collect_shared(${WHISPER_SOURCE_DIR} engine_libraries)
get_property(dropped_variants GLOBAL PROPERTY MORVANE_GGML_DROPPED)
list(REMOVE_ITEM engine_libraries ${dropped_variants})
foreach(target IN LISTS engine_libraries)
  add_dependencies(morvane ${target})
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target} LIBRARY DESTINATION ${MORVANE_INSTALL_PRIVATEDIR} NAMELINK_SKIP
                            RUNTIME DESTINATION ${MORVANE_INSTALL_PRIVATEDIR})
endforeach()

install(DIRECTORY ${CMAKE_BINARY_DIR}/resources/ DESTINATION ${MORVANE_INSTALL_DATADIR}/resources)

add_subdirectory(${PROJECT_SOURCE_DIR}/packaging ${CMAKE_BINARY_DIR}/packaging)

# The Debian package (scripts/package runs cpack): dependencies from dpkg-shlibdeps, the private
# libraries in lib/morvane counted as the package's own.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvane)
set(CPACK_PACKAGE_VENDOR Morvane)
set(CPACK_PACKAGE_CONTACT ${MORVANE_MAINTAINER})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "dictation into any window")
set(CPACK_PACKAGE_DESCRIPTION "Hold a key chord, speak, and the recognised, cleaned-up text is \
typed into the window that had the focus. Speech is recognised on the user's own computer \
(whisper models, a Russian model) or in the cloud when chosen. Around that: history, a personal \
library, meetings, media transcription and a local language model.")
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};morvane;morvane;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${MORVANE_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MORVANE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://morvane.app)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Libraries opened with dlopen, which dpkg-shlibdeps does not see (cmake/loaded_libraries.cmake).
get_property(loaded_depends GLOBAL PROPERTY MORVANE_LOADED_LIBRARY_DEPENDS)
list(JOIN loaded_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${ORT_DIR}/lib ${CMAKE_BINARY_DIR}/bin
                                               ${CMAKE_BINARY_DIR}/llama)
include(CPack)
