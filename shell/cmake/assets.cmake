# Page files compiled into the shell.
#   gen_asset_table        host tool, packs a page folder into a C++ source at build time
#   rozeviz_asset_runtime  lookup, decompression, request resolution (no table of its own)
#   rozeviz_assets         the runtime plus the table generated from ROZEVIZ_DIST_DIR
# rozeviz_generate_asset_table() and rozeviz_asset_fixtures serve the tests and benchmarks.
get_filename_component(ROZEVIZ_SHELL_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

add_library(rozeviz_asset_runtime STATIC ${ROZEVIZ_SHELL_DIR}/src/core/asset_table.cpp)
target_include_directories(rozeviz_asset_runtime PUBLIC ${ROZEVIZ_SHELL_DIR}/src)
target_link_libraries(rozeviz_asset_runtime PUBLIC PkgConfig::BROTLI PkgConfig::SODIUM)

# The index search, shared by the generator and its tests.
add_library(rozeviz_asset_index STATIC ${ROZEVIZ_SHELL_DIR}/tools/asset_index.cpp)
target_include_directories(rozeviz_asset_index PUBLIC ${ROZEVIZ_SHELL_DIR}/tools)
target_link_libraries(rozeviz_asset_index PUBLIC rozeviz_asset_runtime)

add_executable(gen_asset_table ${ROZEVIZ_SHELL_DIR}/tools/gen_asset_table.cpp)
target_link_libraries(gen_asset_table PRIVATE rozeviz_asset_index)

# rozeviz_generate_asset_table(<out-var> DIR <page-folder> NAME <file-stem>
#                              [NAMESPACE <ns>] [FUNCTION <name>])
# Adds the build step that packs <page-folder> and sets <out-var> to the generated .cpp.
# The step re-runs when a page file changes, appears or goes, and when the generator is
# rebuilt (its hashing lives in the runtime it links, so that is covered too).
function(rozeviz_generate_asset_table out_var)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "DIR;NAME;NAMESPACE;FUNCTION" "")
  if(NOT ARG_DIR OR NOT ARG_NAME)
    message(FATAL_ERROR "rozeviz_generate_asset_table needs DIR and NAME")
  endif()
  set(names)
  if(ARG_NAMESPACE)
    list(APPEND names --namespace ${ARG_NAMESPACE})
  endif()
  if(ARG_FUNCTION)
    list(APPEND names --function ${ARG_FUNCTION})
  endif()
  file(GLOB_RECURSE page_files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${ARG_DIR}/*")
  set(out_dir ${CMAKE_BINARY_DIR}/generated/assets)
  file(MAKE_DIRECTORY ${out_dir})
  set(out ${out_dir}/${ARG_NAME}.cpp)
  # Rewritten only when the file list or the names change, so a deleted page file (which
  # no remaining dependency would notice) still re-runs the step.
  set(inputs ${out_dir}/${ARG_NAME}.inputs)
  list(JOIN page_files "\n" listing)
  set(content "${names}\n${listing}\n")
  set(previous "")
  if(EXISTS ${inputs})
    file(READ ${inputs} previous)
  endif()
  if(NOT previous STREQUAL content)
    file(WRITE ${inputs} "${content}")
  endif()
  add_custom_command(
    OUTPUT ${out}
    COMMAND gen_asset_table ${names} ${ARG_DIR} ${out}
    DEPENDS gen_asset_table ${page_files} ${inputs}
    COMMENT "Packing page files from ${ARG_DIR}"
    VERBATIM)
  set(${out_var} ${out} PARENT_SCOPE)
endfunction()

# Tables from the small fake page builds under tests/fixtures, for the tests and for the
# benchmarks when there is no page build.
function(rozeviz_asset_fixture_library)
  if(TARGET rozeviz_asset_fixtures)
    return()
  endif()
  rozeviz_generate_asset_table(pages_cpp
    DIR ${ROZEVIZ_SHELL_DIR}/tests/fixtures/pages NAME fixture_pages
    NAMESPACE rozeviz::assets::fixtures FUNCTION pages)
  rozeviz_generate_asset_table(no_index_cpp
    DIR ${ROZEVIZ_SHELL_DIR}/tests/fixtures/pages_no_index NAME fixture_pages_no_index
    NAMESPACE rozeviz::assets::fixtures FUNCTION pages_no_index)
  add_library(rozeviz_asset_fixtures STATIC ${pages_cpp} ${no_index_cpp})
  target_link_libraries(rozeviz_asset_fixtures PUBLIC rozeviz_asset_runtime)
  target_compile_definitions(rozeviz_asset_fixtures INTERFACE
    ROZEVIZ_FIXTURE_PAGES_DIR="${ROZEVIZ_SHELL_DIR}/tests/fixtures/pages")
endfunction()

if(EXISTS "${ROZEVIZ_DIST_DIR}/index.html")
  rozeviz_generate_asset_table(embedded_cpp DIR ${ROZEVIZ_DIST_DIR} NAME embedded_assets)
  add_library(rozeviz_assets STATIC ${embedded_cpp})
  target_include_directories(rozeviz_assets PUBLIC ${ROZEVIZ_SHELL_DIR}/src)
  target_link_libraries(rozeviz_assets PUBLIC rozeviz_asset_runtime PkgConfig::BROTLI PkgConfig::SODIUM)
  if(NOT ROZEVIZ_BUILD_APP)
    # Built only when something (the benchmarks) asks for it.
    set_target_properties(rozeviz_assets PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
elseif(ROZEVIZ_BUILD_APP)
  message(FATAL_ERROR
    "There is no page build in ${ROZEVIZ_DIST_DIR} (index.html is missing), and the shell "
    "embeds it. Build the pages first (`make pages`), point ROZEVIZ_DIST_DIR at a page build, "
    "or configure with -DROZEVIZ_BUILD_APP=OFF to build only the tests.")
else()
  message(STATUS "No page build in ${ROZEVIZ_DIST_DIR}: rozeviz_assets is not defined "
                 "(the tests use their own fixture pages)")
endif()
