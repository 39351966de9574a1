list(APPEND QV_APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/byte_search.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hex_viewer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_viewer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/viewer_find.cpp
)
