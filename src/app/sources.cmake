list(APPEND QV_APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/critical_error_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/disk_prompt_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mouse_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progress_bars.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status_dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status_views.cpp
)
