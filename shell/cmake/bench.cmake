# Native benchmarks: one executable, rozeviz_bench, from bench/native at the repository root.
# To add a benchmark, append its source to ROZEVIZ_BENCH_SOURCES and what it links to
# ROZEVIZ_BENCH_LIBRARIES before this file is included, or call target_sources /
# target_link_libraries on rozeviz_bench after it. alloc_counter.cpp replaces the global
# operator new for the whole binary, so any benchmark can count allocations.
get_filename_component(ROZEVIZ_BENCH_DIR "${CMAKE_CURRENT_LIST_DIR}/../../bench/native" ABSOLUTE)

add_executable(rozeviz_bench ${ROZEVIZ_BENCH_DIR}/alloc_counter.cpp ${ROZEVIZ_BENCH_SOURCES})
target_include_directories(rozeviz_bench PRIVATE ${ROZEVIZ_BENCH_DIR})
target_link_libraries(rozeviz_bench PRIVATE benchmark::benchmark benchmark::benchmark_main
                      ${ROZEVIZ_BENCH_LIBRARIES})

# Page-file table: on the page build when there is one, else on the fixture pages.
if(COMMAND rozeviz_asset_fixture_library)
  rozeviz_asset_fixture_library()
  target_sources(rozeviz_bench PRIVATE ${ROZEVIZ_BENCH_DIR}/asset_table_bench.cpp)
  target_link_libraries(rozeviz_bench PRIVATE rozeviz_asset_fixtures)
  if(TARGET rozeviz_assets)
    target_link_libraries(rozeviz_bench PRIVATE rozeviz_assets)
    target_compile_definitions(rozeviz_bench PRIVATE ROZEVIZ_BENCH_EMBEDDED_ASSETS=1)
  endif()
endif()

# Load record and extraction merge; the audio conversion pipeline; mixing; the JSON reader;
# the updater's verification and install.
target_sources(rozeviz_bench PRIVATE ${ROZEVIZ_BENCH_DIR}/merge_bench.cpp ${ROZEVIZ_BENCH_DIR}/audio_pipeline_bench.cpp
  ${ROZEVIZ_BENCH_DIR}/mixer_bench.cpp ${ROZEVIZ_BENCH_DIR}/json_bench.cpp ${ROZEVIZ_BENCH_DIR}/updater_bench.cpp
  ${ROZEVIZ_BENCH_DIR}/window_calls_bench.cpp)
target_link_libraries(rozeviz_bench PRIVATE rozeviz_core)

# The floor programs the whole-app benchmarks measure the app against (bench/floor).
if(ROZEVIZ_BUILD_APP)
  get_filename_component(ROZEVIZ_FLOOR_DIR "${ROZEVIZ_BENCH_DIR}/../floor" ABSOLUTE)
  add_executable(rozeviz_floor ${ROZEVIZ_FLOOR_DIR}/floor.cpp)
  set_target_properties(rozeviz_floor PROPERTIES AUTOMOC ON)
  # The app's own engine flags and choice of renderer, linked rather than copied.
  target_link_libraries(rozeviz_floor PRIVATE rozeviz_graphics Qt6::Widgets Qt6::WebChannel
                        Qt6::WebEngineCore Qt6::WebEngineWidgets)
endif()
