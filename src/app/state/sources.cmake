list(APPEND QV_APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/screen_state.cpp
)
