# qvpro carries QVPRO.REZ appended to its executable, so that it always finds resources
# that match it. The resource file is found from its end, so the appended copy reads as the
# file itself. qvpro is linked again whenever QVPRO.REZ changes, and every link appends the
# fresh copy to the fresh executable.
# Included from the top directory, where qvpro is made.
set(QV_REZ_FILE ${CMAKE_BINARY_DIR}/QVPRO.REZ)
add_dependencies(qvpro qv_resources)
set_property(TARGET qvpro APPEND PROPERTY LINK_DEPENDS ${QV_REZ_FILE})
add_custom_command(TARGET qvpro POST_BUILD
  COMMAND sh -c "cat \"$1\" >> \"$2\"" append ${QV_REZ_FILE} $<TARGET_FILE:qvpro>
  COMMENT "Appending QVPRO.REZ to qvpro"
  VERBATIM)
