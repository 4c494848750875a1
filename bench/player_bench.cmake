# The player thread's timing: a 60-second dense sequence on recording outputs.
if(TARGET tavlo_app)
    add_executable(bench_player "${CMAKE_CURRENT_LIST_DIR}/player_bench.cpp")
    target_include_directories(bench_player PRIVATE "${CMAKE_SOURCE_DIR}/tests/playback")
    target_link_libraries(bench_player PRIVATE tavlo_app tavlo_model benchmark::benchmark)
    set_target_properties(bench_player PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endif()
