# Note, effect, dynamics and track commands on a real score (the corpus's
# canon.gp5): commits over a whole track, their undo, track changes and the
# piano-roll effect toggle.
if(TARGET tavlo_app)
    find_package(Qt6 6.4 REQUIRED COMPONENTS Core Widgets)
    add_executable(bench_note_commands "${CMAKE_CURRENT_LIST_DIR}/bench_note_commands.cpp")
    target_link_libraries(bench_note_commands PRIVATE tavlo_app tavlo_model Qt6::Widgets benchmark::benchmark)
    target_compile_definitions(bench_note_commands PRIVATE TAVLO_CORPUS_BUILD_DIR="${TAVLO_CORPUS_DIR}")
    set_target_properties(bench_note_commands PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench/note_commands")
    if(TARGET tavlo_assets)
        add_dependencies(bench_note_commands tavlo_assets)
    endif()
    add_custom_command(TARGET bench_note_commands POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_directory "${TAVLO_ASSETS_OUTPUT_DIR}" "$<TARGET_FILE_DIR:bench_note_commands>/assets"
        VERBATIM)
endif()
