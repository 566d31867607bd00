# Page-file table tests: run against tables generated from tests/fixtures, never dist/.
rozeviz_asset_fixture_library()
target_sources(rozeviz_tests PRIVATE ${ROZEVIZ_SHELL_DIR}/tests/asset_table_test.cpp)
target_link_libraries(rozeviz_tests PRIVATE rozeviz_asset_fixtures rozeviz_asset_index)
# The generator's own error handling is tested by running it.
add_dependencies(rozeviz_tests gen_asset_table)
target_compile_definitions(rozeviz_tests PRIVATE
  ROZEVIZ_GEN_ASSET_TABLE="$<TARGET_FILE:gen_asset_table>")
