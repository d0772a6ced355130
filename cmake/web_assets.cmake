# The interface files of ui/ are compiled into morvane_web: at build time this file, run as a
# script, Brotli-compresses each of them and writes one generated C++ source that defines
# embedded_asset_table() (with the content-security-policy hashes of every page's inline
# scripts) and bridge_script_source(). Included from src/CMakeLists.txt after the morvane_web
# target.

if(CMAKE_SCRIPT_MODE_FILE)
  # Script mode: cmake -DUI_DIR=... -DBRIDGE_JS=... -DBROTLI=... -DWORK_DIR=... -DOUT=... -P ...
  cmake_minimum_required(VERSION 3.25)

  # The bytes of a file as a C array initialiser.
  function(bytes_of file out)
    file(READ "${file}" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n" bytes "${bytes}")
    set(${out} "${bytes}" PARENT_SCOPE)
  endfunction()

  # Standard Base64 of a hexadecimal byte string.
  function(hex_to_base64 hex out)
    set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
    string(LENGTH "${hex}" n)
    set(result "")
    set(i 0)
    while(i LESS n)
      math(EXPR left "${n} - ${i}")
      if(left GREATER 6)
        set(left 6)
      endif()
      string(SUBSTRING "${hex}" ${i} ${left} chunk)
      math(EXPR bytes "${left} / 2")
      while(left LESS 6)
        string(APPEND chunk "0")
        math(EXPR left "${left} + 1")
      endwhile()
      math(EXPR v "0x${chunk}")
      foreach(shift 18 12 6 0)
        math(EXPR index "(${v} >> ${shift}) & 63")
        string(SUBSTRING "${alphabet}" ${index} 1 c)
        string(APPEND result "${c}")
      endforeach()
      if(bytes EQUAL 1)
        string(REGEX REPLACE "..$" "==" result "${result}")
      elseif(bytes EQUAL 2)
        string(REGEX REPLACE ".$" "=" result "${result}")
      endif()
      math(EXPR i "${i} + 6")
    endwhile()
    set(${out} "${result}" PARENT_SCOPE)
  endfunction()

  # "sha256-<base64>" for every inline script (a script element without src) of a page. The
  # browser hashes the script text after the parser turned CR LF and lone CR into LF.
  function(inline_script_hashes file out)
    file(READ "${file}" rest)
    string(TOLOWER "${rest}" lower)
    set(hashes "")
    while(TRUE)
      string(FIND "${lower}" "<script" open)
      if(open EQUAL -1)
        break()
      endif()
      string(SUBSTRING "${rest}" ${open} -1 rest)
      string(SUBSTRING "${lower}" ${open} -1 lower)
      string(FIND "${lower}" ">" gt)
      string(FIND "${lower}" "</script" close)
      if(gt EQUAL -1 OR close EQUAL -1 OR close LESS gt)
        break()
      endif()
      string(SUBSTRING "${lower}" 0 ${gt} tag)
      math(EXPR body_start "${gt} + 1")
      math(EXPR body_length "${close} - ${body_start}")
      string(SUBSTRING "${rest}" ${body_start} ${body_length} body)
      string(SUBSTRING "${rest}" ${close} -1 rest)
      string(SUBSTRING "${lower}" ${close} -1 lower)
      if(NOT tag MATCHES "[ \t\r\n]src[ \t\r\n]*=")
        string(REPLACE "\r\n" "\n" body "${body}")
        string(REPLACE "\r" "\n" body "${body}")
        string(SHA256 digest "${body}")
        hex_to_base64("${digest}" b64)
        list(APPEND hashes "sha256-${b64}")
      endif()
    endwhile()
    set(${out} "${hashes}" PARENT_SCOPE)
  endfunction()

  file(GLOB_RECURSE files RELATIVE "${UI_DIR}" "${UI_DIR}/*")
  list(SORT files)
  set(arrays "")
  set(rows "")
  set(n 0)
  foreach(rel IN LISTS files)
    get_filename_component(name "${rel}" NAME)
    if(name MATCHES "^\\.")
      continue()
    endif()
    set(compressed "${WORK_DIR}/${rel}.br")
    get_filename_component(compressed_dir "${compressed}" DIRECTORY)
    file(MAKE_DIRECTORY "${compressed_dir}")
    execute_process(COMMAND "${BROTLI}" --quality=11 --force "--output=${compressed}" --
                            "${UI_DIR}/${rel}"
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "brotli failed on ui/${rel}")
    endif()
    bytes_of("${compressed}" bytes)
    string(APPEND arrays "const uint8_t k_asset_${n}[] = {\n${bytes}\n};\n")
    set(hash_span "{}")
    if(rel MATCHES "\\.html$")
      inline_script_hashes("${UI_DIR}/${rel}" hashes)
      if(hashes)
        list(TRANSFORM hashes PREPEND "\"")
        list(TRANSFORM hashes APPEND "\"")
        list(JOIN hashes ", " joined)
        string(APPEND arrays "const std::string_view k_hashes_${n}[] = {${joined}};\n")
        set(hash_span "k_hashes_${n}")
      endif()
    endif()
    string(APPEND rows "      {\"/${rel}\", k_asset_${n}, ${hash_span}},\n")
    math(EXPR n "${n} + 1")
  endforeach()
  bytes_of("${BRIDGE_JS}" bridge_bytes)

  set(source "// Generated at build time from ui/ and src/web/bridge.js; edit those files instead.
#include \"web/assets.h\"

namespace morvane {

namespace {

${arrays}
const uint8_t k_bridge_script[] = {
${bridge_bytes}
};

}  // namespace

AssetTable embedded_asset_table() {
  return AssetTable({
${rows}  });
}

std::string_view bridge_script_source() {
  return {reinterpret_cast<const char*>(k_bridge_script), sizeof k_bridge_script};
}

}  // namespace morvane
")
  file(WRITE "${OUT}.tmp" "${source}")
  file(RENAME "${OUT}.tmp" "${OUT}")
  return()
endif()

find_program(BROTLI_PROGRAM brotli REQUIRED)
set(_web_ui_dir ${PROJECT_SOURCE_DIR}/ui)
set(_web_bridge_js ${PROJECT_SOURCE_DIR}/src/web/bridge.js)
set(_web_out ${CMAKE_CURRENT_BINARY_DIR}/generated/web_assets.cpp)
file(GLOB_RECURSE _web_ui_files CONFIGURE_DEPENDS ${_web_ui_dir}/*)

add_custom_command(
  OUTPUT ${_web_out}
  COMMAND ${CMAKE_COMMAND} -DUI_DIR=${_web_ui_dir} -DBRIDGE_JS=${_web_bridge_js}
          -DBROTLI=${BROTLI_PROGRAM} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/generated/ui
          -DOUT=${_web_out} -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${_web_ui_files} ${_web_bridge_js} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Compressing the interface files into the program"
  VERBATIM)
target_sources(morvane_web PRIVATE ${_web_out})
# zlib reads the embedded icon.png into the default window icon.
find_package(ZLIB REQUIRED)
target_link_libraries(morvane_web PRIVATE ZLIB::ZLIB)
