list(APPEND QV_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/program_preferences.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report.cpp
)
