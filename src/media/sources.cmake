list(APPEND QV_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/critical_error.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_services.cpp
)
list(APPEND QV_APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/critical_error_screen.cpp
)
