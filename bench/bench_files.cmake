# Loading and saving through an offscreen main window, and the sliced save
# snapshot of a generated 64-track, 2,000-bar score.
if(TARGET tavlo_app)
    add_executable(bench_files "${CMAKE_CURRENT_LIST_DIR}/bench_files.cpp" "${CMAKE_CURRENT_LIST_DIR}/score_generator.cpp")
    target_include_directories(bench_files PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
    target_link_libraries(bench_files PRIVATE tavlo_app tavlo_model benchmark::benchmark)
    target_compile_definitions(bench_files PRIVATE TAVLO_CORPUS_BUILD_DIR="${TAVLO_CORPUS_DIR}")
    set_target_properties(bench_files PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
    if(TARGET tavlo_assets)
        add_dependencies(bench_files tavlo_assets)
    endif()
    add_dependencies(bench_files tavlo_bench_assets)
endif()
