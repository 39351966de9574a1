list(APPEND QV_APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/mouse_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/option_dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/preference_dialogs.cpp
)
