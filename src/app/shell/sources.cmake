list(APPEND QV_APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/backup_app.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/definition_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_link.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gadgets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/help.cpp
  ${CMAKE_CURRENT_LIST_DIR}/job_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup.cpp
)
