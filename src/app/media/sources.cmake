list(APPEND QV_APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/critical_error_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/disk_prompt_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drive_tools.cpp
)
