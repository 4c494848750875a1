# Commit, undo and redo of the edit engine in an offscreen main window, on a
# corpus score and on a generated 64-track, 2,000-bar score.
if(TARGET tavlo_app)
    add_executable(bench_edit "${CMAKE_CURRENT_LIST_DIR}/bench_edit.cpp" "${CMAKE_CURRENT_LIST_DIR}/score_generator.cpp")
    target_include_directories(bench_edit PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
    target_link_libraries(bench_edit PRIVATE tavlo_app tavlo_model benchmark::benchmark)
    target_compile_definitions(bench_edit PRIVATE TAVLO_CORPUS_BUILD_DIR="${TAVLO_CORPUS_DIR}")
    set_target_properties(bench_edit PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
    if(TARGET tavlo_assets)
        add_dependencies(bench_edit tavlo_assets)
    endif()
    add_dependencies(bench_edit tavlo_bench_assets)
endif()
