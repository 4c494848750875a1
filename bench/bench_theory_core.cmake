# String assignment of MIDI import, MIDI chord placement and the Transpose
# dialog's accept on a corpus score.
if(TARGET tavlo_app)
    add_executable(bench_theory_core "${CMAKE_CURRENT_LIST_DIR}/bench_theory_core.cpp")
    target_link_libraries(bench_theory_core PRIVATE tavlo_app tavlo_model benchmark::benchmark)
    target_compile_definitions(bench_theory_core PRIVATE TAVLO_CORPUS_BUILD_DIR="${TAVLO_CORPUS_DIR}")
    set_target_properties(bench_theory_core PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endif()
