list(APPEND QV_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/backup_set.cpp
  ${CMAKE_CURRENT_LIST_DIR}/block_catalog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/definition_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drive_logging.cpp
  ${CMAKE_CURRENT_LIST_DIR}/entries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/entry_moves.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_trailer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/left_out.cpp
  ${CMAKE_CURRENT_LIST_DIR}/open_definition.cpp
  ${CMAKE_CURRENT_LIST_DIR}/selection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/set_totals.cpp
)
