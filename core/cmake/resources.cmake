# The resource folders the program reads beside its executable: `bundled-templates` and
# `bundled-plugins` are copied next to the built program, so the build folder holds the
# same layout as an installed program and both find their resources the same way.

include(GNUInstallDirs)
set(QUILLORY_RESOURCE_STAMPS)
foreach(resource bundled-templates bundled-plugins)
  get_filename_component(source ${CMAKE_CURRENT_SOURCE_DIR}/../${resource} ABSOLUTE)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${source}/*)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${resource}.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    # Replaced whole, so a file removed from the sources leaves the build folder too.
    COMMAND ${CMAKE_COMMAND} -E rm -rf $<TARGET_FILE_DIR:quillory>/${resource}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${source} $<TARGET_FILE_DIR:quillory>/${resource}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files}
    COMMENT "Copying ${resource} beside the program"
    VERBATIM)
  list(APPEND QUILLORY_RESOURCE_STAMPS ${stamp})
  # An installation keeps the same layout: the resource folders beside the executable.
  install(DIRECTORY ${source}/ DESTINATION ${CMAKE_INSTALL_BINDIR}/${resource})
endforeach()
get_filename_component(QUILLORY_BUNDLED_TEMPLATES ${CMAKE_CURRENT_SOURCE_DIR}/../bundled-templates ABSOLUTE)
get_filename_component(QUILLORY_BUNDLED_PLUGINS ${CMAKE_CURRENT_SOURCE_DIR}/../bundled-plugins ABSOLUTE)

add_custom_target(quillory_resources ALL DEPENDS ${QUILLORY_RESOURCE_STAMPS})
add_dependencies(quillory quillory_resources)
add_dependencies(quillory_tests quillory_resources)
target_compile_definitions(quillory_tests PRIVATE QUILLORY_BUNDLED_TEMPLATES_SOURCE="${QUILLORY_BUNDLED_TEMPLATES}"
  QUILLORY_BUNDLED_PLUGINS_SOURCE="${QUILLORY_BUNDLED_PLUGINS}" QUILLORY_CMAKE_COMMAND="${CMAKE_COMMAND}")

install(TARGETS quillory RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS quillory_page_extension LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR}/web-extensions)

# The command-line shim names the program by its absolute path, so it is written for the
# program beside it: one for the build folder here, one for the installed program below.
set(QUILLORY_SHIM_IN ${CMAKE_CURRENT_SOURCE_DIR}/cmake/quillory-shim.in)
set(QUILLORY_SHIM_BIN "$<TARGET_FILE:quillory>")
configure_file(${QUILLORY_SHIM_IN} ${CMAKE_CURRENT_BINARY_DIR}/quillory-shim.build @ONLY)
file(GENERATE OUTPUT $<TARGET_FILE_DIR:quillory>/bundled-cli/quillory INPUT ${CMAKE_CURRENT_BINARY_DIR}/quillory-shim.build
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(CODE "
  set(QUILLORY_SHIM_BIN \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quillory\")
  set(shim \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/bundled-cli/quillory\")
  configure_file(\"${QUILLORY_SHIM_IN}\" \"\${shim}\" @ONLY)
  file(CHMOD \"\${shim}\" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
")
