# add_netbed_test(NAME <name> COMMAND <cmd> [args...]
#                 [CAMERAS emulator|fake|namespace ...]
#                 [BED_ARGS <netbed.sh options>...]
#                 [TIMEOUT <seconds>] [LABELS <labels>...])
#
# Registers a CTest test whose command runs inside a fresh network test bed
# (tests/netbed/netbed.sh) with the given cameras; labelled "netbed". Each
# CAMERAS entry starts one camera (cam0, cam1, ... in order); BED_ARGS follow
# them on the netbed.sh command line (e.g. BED_ARGS --drop-every 3, or
# BED_ARGS --emulator --subnet 2 --serial X for further cameras with options).
# Without root the bed fails, so these tests fail loudly instead of passing.
#
# Any test folder may use it:
#   include(${CMAKE_SOURCE_DIR}/tests/netbed/NetBed.cmake)
include_guard(GLOBAL)

set(NETBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/netbed.sh CACHE INTERNAL "network test bed script")
# A cross build runs its test programs under the cross emulator (qemu-aarch64) inside the
# bed, against the cameras of the host: the host build's gev-emulator, given here.
set(GENTL_HOST_EMULATOR "" CACHE FILEPATH "Host gev-emulator for the bed of a cross build")

function(add_netbed_test)
  cmake_parse_arguments(NB "" "NAME;TIMEOUT" "COMMAND;CAMERAS;BED_ARGS;LABELS" ${ARGN})
  if(NOT NB_NAME OR NOT NB_COMMAND)
    message(FATAL_ERROR "add_netbed_test needs NAME and COMMAND")
  endif()
  set(cameras)
  foreach(camera IN LISTS NB_CAMERAS)
    if(NOT camera MATCHES "^(emulator|fake|namespace)$")
      message(FATAL_ERROR "add_netbed_test(${NB_NAME}): unknown camera '${camera}'")
    endif()
    list(APPEND cameras --${camera})
  endforeach()
  if(NOT NB_TIMEOUT)
    set(NB_TIMEOUT 120)
  endif()
  set(emulator_bin $<TARGET_FILE:gev-emulator>)
  set(command ${NB_COMMAND})
  if(CMAKE_CROSSCOMPILING)
    # Only programs of this build run here; host scripts are the host build's business.
    if(NOT NB_COMMAND MATCHES "\\$<TARGET_FILE:" OR NOT GENTL_HOST_EMULATOR OR NOT CMAKE_CROSSCOMPILING_EMULATOR)
      return()
    endif()
    set(emulator_bin ${GENTL_HOST_EMULATOR})
    # Tests that start themselves again find the emulator here.
    string(REPLACE ";" "," cross_emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
    set(command env GENTL_CROSS_EMULATOR=${cross_emulator})
    # The program the command starts (after env and its assignments) runs with the emulator
    # in front. Programs handed to a script as arguments become wrapper scripts that start
    # them under the emulator, so the script sees one path per program; a module (.cti)
    # handed over is loaded by such a program and stays as it is.
    set(starts TRUE)
    foreach(arg IN LISTS NB_COMMAND)
      set(type "")
      if(arg MATCHES "^\\$<TARGET_FILE:([^>]+)>$")
        set(target ${CMAKE_MATCH_1})
        if(TARGET ${target})
          get_target_property(type ${target} TYPE)
        endif()
      endif()
      if(type STREQUAL "EXECUTABLE" AND NOT starts)
        set(wrapper ${CMAKE_BINARY_DIR}/cross-run/${target})
        get_property(wrapped GLOBAL PROPERTY NETBED_CROSS_WRAPPERS)
        if(NOT target IN_LIST wrapped)
          string(REPLACE ";" " " run "${CMAKE_CROSSCOMPILING_EMULATOR}")
          file(GENERATE OUTPUT ${wrapper} CONTENT "#!/bin/sh\nexec ${run} $<TARGET_FILE:${target}> \"$@\"\n"
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
          set_property(GLOBAL APPEND PROPERTY NETBED_CROSS_WRAPPERS ${target})
        endif()
        list(APPEND command ${wrapper})
        continue()
      endif()
      if(arg MATCHES "^\\$<TARGET_FILE:" AND starts AND NOT type MATCHES "LIBRARY")
        list(APPEND command ${CMAKE_CROSSCOMPILING_EMULATOR})
      endif()
      if(NOT arg STREQUAL "env" AND NOT arg MATCHES "^[A-Za-z_][A-Za-z0-9_]*=")
        set(starts FALSE)
      endif()
      list(APPEND command ${arg})
    endforeach()
  endif()
  add_test(NAME ${NB_NAME}
    COMMAND ${NETBED_SCRIPT} --emulator-bin ${emulator_bin}
            ${cameras} ${NB_BED_ARGS} -- ${command})
  set_tests_properties(${NB_NAME} PROPERTIES
    LABELS "netbed;${NB_LABELS}"
    TIMEOUT ${NB_TIMEOUT})
endfunction()
