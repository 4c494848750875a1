# Glyph paths, note spelling and the beam, tuplet and stem rules over a real score.
if(TARGET tavlo_app)
    add_executable(notation_bench "${CMAKE_CURRENT_LIST_DIR}/notation_bench.cpp")
    target_link_libraries(notation_bench PRIVATE tavlo_app tavlo_model benchmark::benchmark)
    target_compile_definitions(notation_bench PRIVATE
        TAVLO_CORPUS_BUILD_DIR="${TAVLO_CORPUS_DIR}"
        TAVLO_BENCH_PROGRAM_DIR="${CMAKE_BINARY_DIR}/bin")
    set_target_properties(notation_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
    if(TARGET tavlo_assets)
        add_dependencies(notation_bench tavlo_assets)
    endif()
endif()
