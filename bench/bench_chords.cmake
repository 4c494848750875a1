# Chord recognition along a score (the playback step and range mode), the
# voicing search, the page chord diagram and the chord dialog.
if(TARGET tavlo_app)
    find_package(Qt6 6.4 REQUIRED COMPONENTS Gui Widgets)
    add_executable(bench_chords "${CMAKE_CURRENT_LIST_DIR}/bench_chords.cpp" "${CMAKE_CURRENT_LIST_DIR}/score_generator.cpp")
    target_include_directories(bench_chords PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
    target_link_libraries(bench_chords PRIVATE tavlo_app tavlo_model Qt6::Gui Qt6::Widgets benchmark::benchmark)
    target_compile_definitions(bench_chords PRIVATE TAVLO_CORPUS_BUILD_DIR="${TAVLO_CORPUS_DIR}")
    set_target_properties(bench_chords PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endif()
