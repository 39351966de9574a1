list(APPEND QV_HOST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/country.cpp
  ${CMAKE_CURRENT_LIST_DIR}/critical_error.cpp
  ${CMAKE_CURRENT_LIST_DIR}/deferred_flush.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_time.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drive_map.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fault_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folder_access.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/io_result.cpp
  ${CMAKE_CURRENT_LIST_DIR}/national_case.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posix_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/visible_text.cpp
)
