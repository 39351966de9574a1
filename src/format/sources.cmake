list(APPEND QV_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/block_checksum.cpp
  ${CMAKE_CURRENT_LIST_DIR}/block_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/block_record_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/free_chain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_additions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_volume_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_scan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/volume_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/volume_format_dump.cpp
  ${CMAKE_CURRENT_LIST_DIR}/volume_format_file.cpp
)
