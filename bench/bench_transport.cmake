# The transport's costs on a corpus score: the playback sequence on a cache
# miss and a hit, the beat preview of a chord and one playback poll.
if(TARGET tavlo_app)
    add_executable(bench_transport "${CMAKE_CURRENT_LIST_DIR}/bench_transport.cpp")
    target_include_directories(bench_transport PRIVATE "${CMAKE_CURRENT_LIST_DIR}" "${CMAKE_SOURCE_DIR}/tests/playback")
    target_link_libraries(bench_transport PRIVATE tavlo_app tavlo_model benchmark::benchmark)
    target_compile_definitions(bench_transport PRIVATE TAVLO_CORPUS_BUILD_DIR="${TAVLO_CORPUS_DIR}")
    set_target_properties(bench_transport PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
    if(TARGET tavlo_assets)
        add_dependencies(bench_transport tavlo_assets)
    endif()
    add_dependencies(bench_transport tavlo_bench_assets)
endif()
