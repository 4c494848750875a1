# Scale detection, modal shift and automatic finger positioning on a corpus
# score, and the positioning search on dense chords.
if(TARGET tavlo_app)
    add_executable(bench_theory_tools "${CMAKE_CURRENT_LIST_DIR}/bench_theory_tools.cpp")
    target_link_libraries(bench_theory_tools PRIVATE tavlo_app tavlo_model benchmark::benchmark)
    target_compile_definitions(bench_theory_tools PRIVATE TAVLO_CORPUS_BUILD_DIR="${TAVLO_CORPUS_DIR}")
    set_target_properties(bench_theory_tools PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endif()
