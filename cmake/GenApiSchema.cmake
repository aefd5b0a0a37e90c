# add_genapi_schema_test(<name> <file>...)
# genapi_schema_command(<var> <command>...)
#
# add_genapi_schema_test registers the CTest test <name> that validates each description
# file against the GenApi 1.1 schema with xmllint (Debian's libxml2-utils).
# genapi_schema_command wraps any such check: in <command>, @SCHEMA@ stands for the schema.
#
# The schema is looked for where a user can put it: the GENAPI_SCHEMA variable (CMake cache
# or environment) naming the file, then ../shared/genapi/ beside the checkout. The tests look
# again when they run (cmake/genapi_schema_test.sh): without the schema or xmllint they are
# reported as skipped, saying where to put the file, so a clone of the project alone passes;
# with CI=true they fail, so CI never stops validating.
include_guard(GLOBAL)

find_program(XMLLINT_PROGRAM xmllint NO_CMAKE_FIND_ROOT_PATH)
if(NOT GENAPI_SCHEMA AND DEFINED ENV{GENAPI_SCHEMA})
  set(GENAPI_SCHEMA "$ENV{GENAPI_SCHEMA}" CACHE FILEPATH "GenApi 1.1 schema the description files are validated against")
endif()
find_file(GENAPI_SCHEMA GenApiSchema_Version_1_1.xsd
  PATHS ${CMAKE_SOURCE_DIR}/../shared/genapi
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
  DOC "GenApi 1.1 schema the description files are validated against")
if(NOT GENAPI_SCHEMA)
  message(STATUS "GenApi schema not found: its tests will be skipped (set GENAPI_SCHEMA=/path/to/GenApiSchema_Version_1_1.xsd or put the file in ../shared/genapi/)")
endif()

function(genapi_schema_command var)
  # "-" for none: an empty word would vanish from the command list.
  set(schema "${GENAPI_SCHEMA}")
  if(NOT schema)
    set(schema "-")
  endif()
  set(${var} ${CMAKE_SOURCE_DIR}/cmake/genapi_schema_test.sh "${schema}" ${CMAKE_SOURCE_DIR} ${ARGN} PARENT_SCOPE)
endfunction()

# Marks a test made with genapi_schema_command: exit 77 means skipped.
function(set_genapi_schema_test_properties name)
  set_tests_properties(${name} PROPERTIES LABELS schema TIMEOUT 60 SKIP_RETURN_CODE 77)
endfunction()

function(add_genapi_schema_test name)
  if(NOT ARGN)
    message(FATAL_ERROR "add_genapi_schema_test(${name}) needs at least one file")
  endif()
  set(files)
  foreach(f IN LISTS ARGN)
    get_filename_component(f ${f} ABSOLUTE)
    list(APPEND files ${f})
  endforeach()
  genapi_schema_command(command xmllint --noout --schema @SCHEMA@ ${files})
  add_test(NAME ${name} COMMAND ${command})
  set_genapi_schema_test_properties(${name})
endfunction()
