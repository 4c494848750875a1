# The MIDI import: reading, durations, score building and the fit check.
if(TARGET tavlo_app)
    add_executable(bench_midi_import "${CMAKE_CURRENT_LIST_DIR}/bench_midi_import.cpp")
    target_link_libraries(bench_midi_import PRIVATE tavlo_app tavlo_model benchmark::benchmark)
    target_include_directories(bench_midi_import PRIVATE "${CMAKE_SOURCE_DIR}/tests/midifile")
    target_compile_definitions(bench_midi_import PRIVATE TAVLO_CORPUS_BUILD_DIR="${TAVLO_CORPUS_DIR}")
    set_target_properties(bench_midi_import PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endif()
