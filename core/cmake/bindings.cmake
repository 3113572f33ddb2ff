# The front end's command bindings: quillory_bindgen writes ui/src/lib/bindings.ts from
# the command metadata of the core. The file is committed; the build rewrites it only
# when it changes, and a core test fails while the committed file is out of date.

add_executable(quillory_bindgen ${CMAKE_CURRENT_SOURCE_DIR}/tools/bindgen.cpp)
target_link_libraries(quillory_bindgen PRIVATE quillory_core)

get_filename_component(QUILLORY_BINDINGS_TS ${CMAKE_CURRENT_SOURCE_DIR}/../ui/src/lib/bindings.ts ABSOLUTE)
add_custom_target(quillory_bindings ALL
  COMMAND quillory_bindgen ${QUILLORY_BINDINGS_TS}
  DEPENDS quillory_bindgen
  COMMENT "Generating ui/src/lib/bindings.ts"
  VERBATIM)

target_compile_definitions(quillory_tests PRIVATE QUILLORY_BINDINGS_TS="${QUILLORY_BINDINGS_TS}")

# The dispatcher over standard input and output, for the bindings' end-to-end test.
add_executable(quillory_invoke_stdio ${CMAKE_CURRENT_SOURCE_DIR}/tools/invoke_stdio.cpp)
target_link_libraries(quillory_invoke_stdio PRIVATE quillory_core)
add_dependencies(quillory_tests quillory_invoke_stdio)
get_filename_component(QUILLORY_UI_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/../ui ABSOLUTE)
target_compile_definitions(quillory_tests PRIVATE
  QUILLORY_INVOKE_STDIO="$<TARGET_FILE:quillory_invoke_stdio>"
  QUILLORY_UI_SOURCE_DIR="${QUILLORY_UI_SOURCE_DIR}")
