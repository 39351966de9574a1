list(APPEND QV_APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/job_dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progress_bars.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status_dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status_views.cpp
)
