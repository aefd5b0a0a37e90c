# The ProducerTarno.cti module: the ToF producer's modules over the shared framework,
# the GigE modules and the register layer of this folder.

# --- The consumer side of the ToF stream and its grab thread -----------------
add_library(tarno_stream_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/TofBufferQueues.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TofGrabLoop.cpp)
target_include_directories(tarno_stream_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tarno_stream_core PUBLIC interface_gev Threads::Threads)

# --- The remote port's routing and the firmware test --------------------------
add_library(tarno_port_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/HostPortRouter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FirmwareVersionCheck.cpp)
target_include_directories(tarno_port_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tarno_port_core PUBLIC gentl_base register_layer support_lib)

# --- Description files and their resource table ------------------------------
# The four module descriptions are the GigE producer's, byte for byte; the host
# description comes last. The files are staged in one folder and the table is
# generated from them at build time, so the bytes carried are always the files'.
set(TARNO_GIGE_XML_DIR ${CMAKE_SOURCE_DIR}/Host/GevGenTLProducer/ProducerGigE/xml)
set(TARNO_HOST_XML ${CMAKE_CURRENT_LIST_DIR}/xml/tarno_host.xml)
if(NOT EXISTS ${TARNO_HOST_XML})
  # Until the host description exists, a minimal description stands in for it.
  set(TARNO_HOST_XML ${CMAKE_CURRENT_BINARY_DIR}/placeholder/tarno_host.xml)
  file(WRITE ${TARNO_HOST_XML} "<?xml version=\"1.0\" encoding=\"utf-8\"?>
<RegisterDescription ModelName=\"tarno\" VendorName=\"Korvel\" ToolTip=\"Korvel tarno ToF camera\" StandardNameSpace=\"None\" SchemaMajorVersion=\"1\" SchemaMinorVersion=\"1\" SchemaSubMinorVersion=\"0\" MajorVersion=\"2\" MinorVersion=\"0\" SubMinorVersion=\"0\" ProductGuid=\"5c0b1f6e-3a49-4d1b-9a7e-2f0d6c1b8e31\" VersionGuid=\"a7e3d2c4-8b1f-4e6a-b5d0-91c2f7e4a6b8\" xmlns=\"http://www.genicam.org/GenApi/Version_1_1\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"http://www.genicam.org/GenApi/Version_1_1 http://www.genicam.org/GenApi/GenApiSchema_Version_1_1.xsd\">
  <Category Name=\"Root\" NameSpace=\"Standard\"/>
  <Port Name=\"Device\" NameSpace=\"Standard\"/>
</RegisterDescription>
")
endif()
set(TARNO_RESOURCE_FILES DeviceGEV.xml DataStreamGEV.xml System.xml Interface.xml tarno_host.xml)
set(_tarno_stage ${CMAKE_CURRENT_BINARY_DIR}/resources)
set(_tarno_sources
  ${TARNO_GIGE_XML_DIR}/DeviceGEV.xml ${TARNO_GIGE_XML_DIR}/DataStreamGEV.xml
  ${TARNO_GIGE_XML_DIR}/System.xml ${TARNO_GIGE_XML_DIR}/Interface.xml ${TARNO_HOST_XML})
string(REPLACE ";" "," _tarno_list "${TARNO_RESOURCE_FILES}")
set(_tarno_table_cpp ${CMAKE_CURRENT_BINARY_DIR}/TarnoResourceTable.cpp)
add_custom_command(
  OUTPUT ${_tarno_table_cpp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_tarno_stage}
  COMMAND ${CMAKE_COMMAND} -E copy ${_tarno_sources} ${_tarno_stage}
  COMMAND ${CMAKE_COMMAND}
          -DINPUT_DIR=${_tarno_stage}
          -DFILES=${_tarno_list}
          -DNAMESPACE=TarnoResources
          -DHEADER=TarnoResources.h
          -DOUTPUT=${_tarno_table_cpp}
          -P ${CMAKE_SOURCE_DIR}/Host/GevGenTLProducer/ProducerGigE/cmake/GenerateResourceTable.cmake
  DEPENDS ${_tarno_sources} ${CMAKE_SOURCE_DIR}/Host/GevGenTLProducer/ProducerGigE/cmake/GenerateResourceTable.cmake
  COMMENT "Generating the ToF producer's resource table"
  VERBATIM)
add_library(tarno_resources STATIC ${CMAKE_CURRENT_LIST_DIR}/TarnoResources.cpp ${_tarno_table_cpp})
target_include_directories(tarno_resources PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tarno_resources PUBLIC gentl_base producer_shared)
# Where the tests find the files the table is made of, in table order.
set_target_properties(tarno_resources PROPERTIES TARNO_RESOURCE_SOURCES "${_tarno_sources}")

# --- The ToF modules and the ProducerTarno.cti module -------------------------
add_library(tarno_modules STATIC
  ${CMAKE_CURRENT_LIST_DIR}/SystemTarnoHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InterfaceTarnoHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeviceTarnoHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CameraDevicePortTarnoHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StreamTarnoHost.cpp)
target_include_directories(tarno_modules PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tarno_modules PUBLIC tarno_host tarno_stream_core tarno_port_core tarno_resources system_gev)

add_gentl_producer(ProducerTarno
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProducerTarnoHooks.cpp
  LIBRARIES tarno_modules)
