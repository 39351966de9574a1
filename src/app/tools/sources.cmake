list(APPEND QV_APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/associations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_search.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_command.cpp
)
