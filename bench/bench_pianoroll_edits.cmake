# Piano-roll edits on the corpus's canon.gp5: a batch move of 1,000 notes and
# its undo, the piano roll's resync after it, the tick decomposition and the
# string placement of a length edit over dense bars.
if(TARGET tavlo_app)
    find_package(Qt6 6.4 REQUIRED COMPONENTS Core Widgets)
    add_executable(bench_pianoroll_edits "${CMAKE_CURRENT_LIST_DIR}/bench_pianoroll_edits.cpp")
    target_link_libraries(bench_pianoroll_edits PRIVATE tavlo_app tavlo_model Qt6::Widgets benchmark::benchmark)
    target_include_directories(bench_pianoroll_edits PRIVATE "${CMAKE_SOURCE_DIR}/tests/support")
    target_compile_definitions(bench_pianoroll_edits PRIVATE TAVLO_CORPUS_BUILD_DIR="${TAVLO_CORPUS_DIR}")
    set_target_properties(bench_pianoroll_edits PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench/pianoroll_edits")
    if(TARGET tavlo_assets)
        add_dependencies(bench_pianoroll_edits tavlo_assets)
    endif()
    add_custom_command(TARGET bench_pianoroll_edits POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_directory "${TAVLO_ASSETS_OUTPUT_DIR}" "$<TARGET_FILE_DIR:bench_pianoroll_edits>/assets"
        VERBATIM)
endif()
