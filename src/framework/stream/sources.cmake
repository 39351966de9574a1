list(APPEND QV_STREAM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/byte_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/help_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_file_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/object_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resource_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/string_list.cpp
)
