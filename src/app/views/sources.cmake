list(APPEND QV_APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/backup_set_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/directory_tree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/info_views.cpp
  ${CMAKE_CURRENT_LIST_DIR}/version_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/view_commands.cpp
)
