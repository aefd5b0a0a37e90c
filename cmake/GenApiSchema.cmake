# add_genapi_schema_test(<name> <file>...)
#
# Registers the CTest test <name> that validates each description file against the
# GenApi 1.1 schema with xmllint (Debian's libxml2-utils). The schema is looked for in
# the shared folder beside the checkout (GENAPI_SCHEMA overrides it). Without xmllint or
# the schema the test is still registered and fails, so a run never passes silently.
include_guard(GLOBAL)

find_program(XMLLINT_PROGRAM xmllint NO_CMAKE_FIND_ROOT_PATH)
find_file(GENAPI_SCHEMA GenApiSchema_Version_1_1.xsd
  PATHS ${CMAKE_SOURCE_DIR}/../shared/genapi ${CMAKE_SOURCE_DIR}/../../shared/genapi
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
  DOC "GenApi 1.1 schema the description files are validated against")

function(add_genapi_schema_test name)
  if(NOT ARGN)
    message(FATAL_ERROR "add_genapi_schema_test(${name}) needs at least one file")
  endif()
  set(files)
  foreach(f IN LISTS ARGN)
    get_filename_component(f ${f} ABSOLUTE)
    list(APPEND files ${f})
  endforeach()
  if(XMLLINT_PROGRAM AND GENAPI_SCHEMA)
    add_test(NAME ${name} COMMAND ${XMLLINT_PROGRAM} --noout --schema ${GENAPI_SCHEMA} ${files})
  else()
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo
             "xmllint (${XMLLINT_PROGRAM}) or the GenApi schema (${GENAPI_SCHEMA}) missing")
    set_tests_properties(${name} PROPERTIES FAIL_REGULAR_EXPRESSION "missing")
  endif()
  set_tests_properties(${name} PROPERTIES LABELS schema TIMEOUT 60)
endfunction()
