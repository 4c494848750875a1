# Bar insertion and removal, note entry and the rest searches, on a corpus
# score and on a generated 4-track, 2,000-bar score.
if(TARGET tavlo_app)
    add_executable(bench_bar_structure "${CMAKE_CURRENT_LIST_DIR}/bench_bar_structure.cpp" "${CMAKE_CURRENT_LIST_DIR}/score_generator.cpp")
    target_include_directories(bench_bar_structure PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
    target_link_libraries(bench_bar_structure PRIVATE tavlo_app tavlo_model benchmark::benchmark)
    target_compile_definitions(bench_bar_structure PRIVATE TAVLO_CORPUS_BUILD_DIR="${TAVLO_CORPUS_DIR}")
    set_target_properties(bench_bar_structure PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
    if(TARGET tavlo_assets)
        add_dependencies(bench_bar_structure tavlo_assets)
    endif()
    # The window finds its assets beside the program.
    add_custom_command(TARGET bench_bar_structure POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_directory "${CMAKE_BINARY_DIR}/bin/assets" "$<TARGET_FILE_DIR:bench_bar_structure>/assets"
        VERBATIM)
endif()
