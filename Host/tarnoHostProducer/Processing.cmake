# Depth frame processing: included by this folder's CMakeLists.txt after tarno_host exists.
target_sources(tarno_host PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CameraIntrinsics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameJob.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DepthFrameReference.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DepthFrameFast.cpp)
# Both paths must give the same bits on every target: no contraction of a product and a sum
# into a fused multiply-add. The fast path's row loops are vectorised (-O3) in optimised builds;
# on x86-64 they are built for AVX2 and the baseline and picked at load time (target_clones).
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/DepthFrameReference.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DepthFrameFast.cpp
  PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/DepthFrameFast.cpp
  PROPERTIES COMPILE_OPTIONS "-ffp-contract=off;$<$<NOT:$<CONFIG:Debug>>:-O3>")
