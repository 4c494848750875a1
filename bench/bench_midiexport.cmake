# MIDI export of canon.gp5: the whole export into a temporary folder, and the
# writer alone on the rendered sequence.
if(TARGET tavlo_app)
    add_executable(bench_midiexport "${CMAKE_CURRENT_LIST_DIR}/bench_midiexport.cpp")
    target_link_libraries(bench_midiexport PRIVATE tavlo_app tavlo_model benchmark::benchmark)
    target_compile_definitions(bench_midiexport PRIVATE TAVLO_CORPUS_BUILD_DIR="${TAVLO_CORPUS_DIR}")
    set_target_properties(bench_midiexport PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endif()
