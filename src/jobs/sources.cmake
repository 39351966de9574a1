list(APPEND QV_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/backup_run.cpp
  ${CMAKE_CURRENT_LIST_DIR}/block_pipeline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/job_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pending_walk.cpp
)
list(APPEND QV_ENGINE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_jobs.cpp)
