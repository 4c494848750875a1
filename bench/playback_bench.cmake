# Performance builder: renderScore and the performance cache on canon.gp5
# and a generated 8-track, 2,000-bar score.
if(TARGET tavlo_app)
    add_executable(bench_playback
        "${CMAKE_CURRENT_LIST_DIR}/playback_bench.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/score_generator.cpp")
    target_include_directories(bench_playback PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
    target_link_libraries(bench_playback PRIVATE tavlo_app tavlo_model benchmark::benchmark)
    target_compile_definitions(bench_playback PRIVATE TAVLO_CORPUS_BUILD_DIR="${TAVLO_CORPUS_DIR}")
    set_target_properties(bench_playback PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endif()
