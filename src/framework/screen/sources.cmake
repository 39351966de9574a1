list(APPEND QV_SCREEN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/cell_buffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/headless_backend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_backend.cpp
)
