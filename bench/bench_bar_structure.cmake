# Bar insertion and removal, note entry and the rest searches, on a corpus
# score and on a generated 4-track, 2,000-bar score.
if(TARGET tavlo_app)
    add_executable(bench_bar_structure "${CMAKE_CURRENT_LIST_DIR}/bench_bar_structure.cpp" "${CMAKE_CURRENT_LIST_DIR}/score_generator.cpp")
    target_include_directories(bench_bar_structure PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
    target_link_libraries(bench_bar_structure PRIVATE tavlo_app tavlo_model benchmark::benchmark)
    target_compile_definitions(bench_bar_structure PRIVATE TAVLO_CORPUS_BUILD_DIR="${TAVLO_CORPUS_DIR}")
    set_target_properties(bench_bar_structure PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
    if(TARGET tavlo_assets)
        add_dependencies(bench_bar_structure tavlo_assets)
    endif()
    add_dependencies(bench_bar_structure tavlo_bench_assets)
endif()
