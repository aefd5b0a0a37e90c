# The ProducerGigE.cti module.
add_gentl_producer(ProducerGigE
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProducerGigEHooks.cpp
  LIBRARIES system_gev gige_resources)
target_include_directories(ProducerGigE PRIVATE ${CMAKE_CURRENT_LIST_DIR})
