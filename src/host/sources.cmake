list(APPEND QV_HOST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/national_case.cpp
)
