# The ProducerGigE.cti module.
add_gentl_producer(ProducerGigE
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProducerGigEHooks.cpp)
