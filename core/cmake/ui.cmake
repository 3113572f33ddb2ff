# The front end embedded into the executable: Vite builds ui/ into this build folder
# (never into the shared source tree), embed_ui.mjs compresses each file with Brotli and
# writes an assembler file that .incbin's the streams plus the C++ table describing them.

find_program(NPX_EXECUTABLE npx REQUIRED)
find_program(NODE_EXECUTABLE node REQUIRED)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
# Serving decompresses each asset on request.
target_link_libraries(quillory_core PUBLIC PkgConfig::BROTLIDEC)

set(QUILLORY_UI_DIR ${CMAKE_CURRENT_SOURCE_DIR}/../ui)
get_filename_component(QUILLORY_UI_DIR ${QUILLORY_UI_DIR} ABSOLUTE)
set(QUILLORY_UI_DIST ${CMAKE_BINARY_DIR}/ui-dist)
set(QUILLORY_UI_GEN ${CMAKE_BINARY_DIR}/ui-embed)

file(GLOB_RECURSE QUILLORY_UI_SOURCES CONFIGURE_DEPENDS
  ${QUILLORY_UI_DIR}/src/*
  ${QUILLORY_UI_DIR}/public/*)
list(FILTER QUILLORY_UI_SOURCES EXCLUDE REGEX "\\.test\\.ts$")
list(APPEND QUILLORY_UI_SOURCES
  ${QUILLORY_UI_DIR}/index.html
  ${QUILLORY_UI_DIR}/vite.config.ts
  ${QUILLORY_UI_DIR}/package.json
  ${QUILLORY_UI_DIR}/tsconfig.json
  ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_ui.mjs)

add_custom_command(
  OUTPUT ${QUILLORY_UI_GEN}/embedded_assets.cpp ${QUILLORY_UI_GEN}/embedded_assets.S
  COMMAND ${NPX_EXECUTABLE} --no-install vite build --logLevel warn --outDir ${QUILLORY_UI_DIST} --emptyOutDir
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_ui.mjs ${QUILLORY_UI_DIST} ${QUILLORY_UI_GEN}
  # The outputs are only rewritten when they change; touch them so make sees the step done.
  COMMAND ${CMAKE_COMMAND} -E touch ${QUILLORY_UI_GEN}/embedded_assets.cpp ${QUILLORY_UI_GEN}/embedded_assets.S
  WORKING_DIRECTORY ${QUILLORY_UI_DIR}
  DEPENDS ${QUILLORY_UI_SOURCES}
  COMMENT "Building and embedding the front end"
  VERBATIM)
add_custom_target(quillory_ui DEPENDS ${QUILLORY_UI_GEN}/embedded_assets.cpp ${QUILLORY_UI_GEN}/embedded_assets.S)
if(TARGET quillory_bindings)
  # The front end imports the generated bindings.
  add_dependencies(quillory_ui quillory_bindings)
endif()

set_source_files_properties(${QUILLORY_UI_GEN}/embedded_assets.cpp ${QUILLORY_UI_GEN}/embedded_assets.S
  PROPERTIES GENERATED TRUE)
add_library(quillory_assets STATIC ${QUILLORY_UI_GEN}/embedded_assets.cpp ${QUILLORY_UI_GEN}/embedded_assets.S)
target_link_libraries(quillory_assets PUBLIC quillory_core)
add_dependencies(quillory_assets quillory_ui)
target_link_libraries(quillory PRIVATE quillory_assets)

# The serving tests build small asset sets of their own.
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
target_link_libraries(quillory_tests PRIVATE PkgConfig::BROTLIENC)
