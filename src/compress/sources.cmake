list(APPEND QV_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/block_codec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/block_compression.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zstd_block.cpp
)
