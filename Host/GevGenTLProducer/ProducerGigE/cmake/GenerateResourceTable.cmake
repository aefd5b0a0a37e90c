# Writes the C++ source of a resource table: the given files back to back with a NUL
# after each, per file its name, offset, size and SHA-1 digest text, and the table
# descriptor the lookups in ResourceTable.h take.
#
#   cmake -DINPUT_DIR=<dir> -DFILES=<a,b,...> -DNAMESPACE=<ns> -DHEADER=<include>
#         -DOUTPUT=<file.cpp> -P GenerateResourceTable.cmake
#
# FILES is comma separated and gives the table order.
foreach(_var INPUT_DIR FILES NAMESPACE HEADER OUTPUT)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "GenerateResourceTable: ${_var} is not set")
  endif()
endforeach()

string(REPLACE "," ";" _files "${FILES}")
set(_index 0)
set(_count 0)
set(_data "")
set(_table "")
# Sixteen bytes to a line.
string(REPEAT "0x..," 16 _line_pattern)
foreach(_name IN LISTS _files)
  set(_path "${INPUT_DIR}/${_name}")
  if(NOT EXISTS "${_path}")
    message(FATAL_ERROR "GenerateResourceTable: ${_path} does not exist")
  endif()
  file(SIZE "${_path}" _size)
  file(SHA1 "${_path}" _sha1)
  string(TOLOWER "${_sha1}" _sha1)
  file(READ "${_path}" _hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
  string(REGEX REPLACE "(${_line_pattern})" "\\1\n" _bytes "${_bytes}")
  string(APPEND _data "    // ${_name}: ${_size} bytes at ${_index}\n${_bytes}\n    0x00,\n")
  string(APPEND _table "    {\"${_name}\", ${_index}, ${_size}u, \"${_sha1}\"},\n")
  math(EXPR _index "${_index} + ${_size} + 1")
  math(EXPR _count "${_count} + 1")
endforeach()

set(_text "// Generated from the module description files when the library is built; do not edit.
#include \"${HEADER}\"

namespace ${NAMESPACE} {

const uint8_t resource_data[${_index}] = {
${_data}};

const size_t resource_data_size = sizeof(resource_data);

const ResourceEntry_t resource_table[${_count}] = {
${_table}};

const size_t resource_table_count = sizeof(resource_table) / sizeof(resource_table[0]);

const ::ResourceTable::Table_t table = {resource_data, resource_table, sizeof(resource_table) / sizeof(resource_table[0])};

}  // namespace ${NAMESPACE}
")

# Rewriting only on change keeps the library from relinking without need.
file(WRITE "${OUTPUT}.tmp" "${_text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
