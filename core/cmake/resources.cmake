# The resource folders the program reads beside its executable: `bundled-templates` is
# copied next to the built program, so the build folder holds the same layout as an
# installed program and both find their resources the same way.

get_filename_component(QUILLORY_BUNDLED_TEMPLATES ${CMAKE_CURRENT_SOURCE_DIR}/../bundled-templates ABSOLUTE)
file(GLOB QUILLORY_BUNDLED_TEMPLATE_FILES CONFIGURE_DEPENDS ${QUILLORY_BUNDLED_TEMPLATES}/*)
set(QUILLORY_BUNDLED_TEMPLATES_STAMP ${CMAKE_CURRENT_BINARY_DIR}/bundled-templates.stamp)
add_custom_command(
  OUTPUT ${QUILLORY_BUNDLED_TEMPLATES_STAMP}
  # Replaced whole, so a template removed from the sources leaves the build folder too.
  COMMAND ${CMAKE_COMMAND} -E rm -rf $<TARGET_FILE_DIR:quillory>/bundled-templates
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${QUILLORY_BUNDLED_TEMPLATES} $<TARGET_FILE_DIR:quillory>/bundled-templates
  COMMAND ${CMAKE_COMMAND} -E touch ${QUILLORY_BUNDLED_TEMPLATES_STAMP}
  DEPENDS ${QUILLORY_BUNDLED_TEMPLATE_FILES}
  COMMENT "Copying bundled-templates beside the program"
  VERBATIM)
add_custom_target(quillory_resources ALL DEPENDS ${QUILLORY_BUNDLED_TEMPLATES_STAMP})
add_dependencies(quillory quillory_resources)
add_dependencies(quillory_tests quillory_resources)
target_compile_definitions(quillory_tests PRIVATE QUILLORY_BUNDLED_TEMPLATES_SOURCE="${QUILLORY_BUNDLED_TEMPLATES}"
  QUILLORY_CMAKE_COMMAND="${CMAKE_COMMAND}")

# An installation keeps the same layout: the resource folders beside the executable.
include(GNUInstallDirs)
install(TARGETS quillory RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${QUILLORY_BUNDLED_TEMPLATES}/ DESTINATION ${CMAKE_INSTALL_BINDIR}/bundled-templates)
install(TARGETS quillory_page_extension LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR}/web-extensions)
