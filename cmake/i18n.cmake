# The translation tables ui/i18n/<lang>.json are compiled into morvane_util: at build time this
# file, run as a script, turns them into one generated C++ source that defines
# embedded_locale_json(). Included from src/CMakeLists.txt after the morvane_app target.

set(MORVANE_I18N_LANGUAGES en de es fr ja pt-BR zh-Hans)

if(CMAKE_SCRIPT_MODE_FILE)
  # Script mode: cmake -DI18N_DIR=... -DI18N_LANGS=en,de,... -DI18N_OUT=... -P i18n.cmake
  string(REPLACE "," ";" langs "${I18N_LANGS}")
  set(arrays "")
  set(cases "")
  foreach(lang IN LISTS langs)
    set(file "${I18N_DIR}/${lang}.json")
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "translation table missing: ${file}")
    endif()
    file(READ "${file}" text)
    string(JSON type ERROR_VARIABLE json_error TYPE "${text}")
    if(json_error OR NOT type STREQUAL "OBJECT")
      message(FATAL_ERROR "${file} is not a JSON object: ${json_error}")
    endif()
    file(READ "${file}" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n" bytes "${bytes}")
    string(MAKE_C_IDENTIFIER "k_${lang}" name)
    string(APPEND arrays "const unsigned char ${name}[] = {\n${bytes}\n};\n")
    string(APPEND cases "  if (lang == \"${lang}\") return as_text(${name}, sizeof ${name});\n")
  endforeach()
  set(source "// Generated at build time from ui/i18n/*.json; edit those files instead.
#include \"util/i18n.h\"

namespace morvane {

namespace {

${arrays}
std::string_view as_text(const unsigned char* bytes, size_t size) {
  return {reinterpret_cast<const char*>(bytes), size};
}

}  // namespace

std::string_view embedded_locale_json(std::string_view lang) {
${cases}  return {};
}

}  // namespace morvane
")
  file(WRITE "${I18N_OUT}" "${source}")
  return()
endif()

set(_i18n_dir ${PROJECT_SOURCE_DIR}/ui/i18n)
set(_i18n_out ${CMAKE_CURRENT_BINARY_DIR}/generated/locale_tables.cpp)
set(_i18n_files ${MORVANE_I18N_LANGUAGES})
list(TRANSFORM _i18n_files PREPEND ${_i18n_dir}/)
list(TRANSFORM _i18n_files APPEND .json)
list(JOIN MORVANE_I18N_LANGUAGES "," _i18n_langs)

add_custom_command(
  OUTPUT ${_i18n_out}
  COMMAND ${CMAKE_COMMAND} -DI18N_DIR=${_i18n_dir} -DI18N_LANGS=${_i18n_langs}
          -DI18N_OUT=${_i18n_out} -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${_i18n_files} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Compiling the translation tables into the program"
  VERBATIM)
target_sources(morvane_util PRIVATE ${_i18n_out})
