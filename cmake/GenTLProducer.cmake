# add_gentl_producer(<target> SOURCES <src...> [LIBRARIES <lib...>])
# Builds a GenTL producer module <target>.cti that exports exactly the GenTL functions.
# The framework is linked whole so every export is present; -Bsymbolic binds internal
# calls inside the library, so two producers loaded in one process never call each other.
set(GENTL_EXPORT_MAP ${CMAKE_CURRENT_LIST_DIR}/gentl-exports.map)
function(add_gentl_producer target)
  cmake_parse_arguments(P "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_library(${target} MODULE ${P_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".cti"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/producers
    LINK_DEPENDS ${GENTL_EXPORT_MAP})
  # Whole archive by hand: the module libraries link gentl_base too, and CMake refuses one
  # library with and without the WHOLE_ARCHIVE feature in the same link.
  target_link_libraries(${target} PRIVATE gentl_base ${P_LIBRARIES})
  add_dependencies(${target} gentl_base)
  target_link_options(${target} PRIVATE
    "LINKER:--whole-archive" "$<TARGET_FILE:gentl_base>" "LINKER:--no-whole-archive"
    -Wl,--version-script=${GENTL_EXPORT_MAP}
    -Wl,-Bsymbolic
    -Wl,--no-undefined)
  add_gentl_export_test(${target})
endfunction()

# Checks that <target>.cti exports exactly the GenTL functions and nothing else.
function(add_gentl_export_test target)
  add_test(NAME ${target}.ExportsExactlyGenTL
    COMMAND sh -c "nm -D --defined-only \"$1\" | awk '{print $3}' | sort | diff -u \"$2\" -"
            check $<TARGET_FILE:${target}> ${CMAKE_SOURCE_DIR}/cmake/gentl-exports.txt)
endfunction()
