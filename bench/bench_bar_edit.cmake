# One-bar edits of a 2,000-bar score: invalidation, the relayout that keeps
# the caches and the repaint of the edited region.
if(TARGET tavlo_app)
    add_executable(bench_bar_edit "${CMAKE_CURRENT_LIST_DIR}/bench_bar_edit.cpp")
    target_link_libraries(bench_bar_edit PRIVATE tavlo_app tavlo_model benchmark::benchmark)
    target_compile_definitions(bench_bar_edit PRIVATE TAVLO_BENCH_PROGRAM_DIR="${CMAKE_BINARY_DIR}/bin")
    set_target_properties(bench_bar_edit PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
    if(TARGET tavlo_assets)
        add_dependencies(bench_bar_edit tavlo_assets)
    endif()
endif()
