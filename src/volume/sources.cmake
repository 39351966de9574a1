list(APPEND QV_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/block_checksum.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stored_objects.cpp
)
