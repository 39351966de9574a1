list(APPEND QV_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/disk_identity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/disk_volume.cpp
  ${CMAKE_CURRENT_LIST_DIR}/free_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/restore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/volume_set.cpp
)
