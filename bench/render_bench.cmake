# Page painting: every page of canon.gp5 through the page-image function.
if(TARGET tavlo_app)
    add_executable(bench_render_pages "${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp")
    target_link_libraries(bench_render_pages PRIVATE tavlo_app tavlo_model benchmark::benchmark)
    target_compile_definitions(bench_render_pages PRIVATE
        TAVLO_CORPUS_BUILD_DIR="${TAVLO_CORPUS_DIR}"
        TAVLO_BENCH_FONT="${CMAKE_BINARY_DIR}/bin/assets/Tavlo.ttf")
    set_target_properties(bench_render_pages PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
    if(TARGET tavlo_music_font)
        add_dependencies(bench_render_pages tavlo_music_font)
    endif()
endif()
