list(APPEND QV_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/critical_error.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_services.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drive_fault.cpp
)
