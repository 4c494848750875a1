# The theme switch of the main window with a nine-track score, the flat icon
# engine and the application style sheet. The program runs in a folder of its
# own with a copy of bin/assets beside it (a MainWindow needs Tavlo.ttf).
if(TARGET tavlo_app)
    add_executable(bench_theme "${CMAKE_CURRENT_LIST_DIR}/bench_theme.cpp")
    target_link_libraries(bench_theme PRIVATE tavlo_app tavlo_model benchmark::benchmark)
    target_compile_definitions(bench_theme PRIVATE TAVLO_CORPUS_BUILD_DIR="${TAVLO_CORPUS_DIR}")
    set_target_properties(bench_theme PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench/theme")
    if(TARGET tavlo_assets)
        add_dependencies(bench_theme tavlo_assets)
    endif()
    add_custom_command(TARGET bench_theme POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_directory "${TAVLO_ASSETS_OUTPUT_DIR}" "$<TARGET_FILE_DIR:bench_theme>/assets"
        VERBATIM)
endif()
