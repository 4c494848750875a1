# Score layout: full and cached relayouts of canon.gp5 and of generated scores.
if(TARGET tavlo_app)
    add_executable(layout_bench "${CMAKE_CURRENT_LIST_DIR}/layout_bench.cpp")
    target_link_libraries(layout_bench PRIVATE tavlo_app tavlo_model benchmark::benchmark)
    target_compile_definitions(layout_bench PRIVATE
        TAVLO_CORPUS_BUILD_DIR="${TAVLO_CORPUS_DIR}"
        TAVLO_BENCH_FONT="${CMAKE_BINARY_DIR}/bin/assets/Tavlo.ttf")
    set_target_properties(layout_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
    if(TARGET tavlo_music_font)
        add_dependencies(layout_bench tavlo_music_font)
    endif()
endif()
