# Building the main window's menus, actions and toolbars from the shipped
# ui.json (offscreen), with 100 stored shortcuts to apply.
if(TARGET tavlo_app)
    find_package(Qt6 6.4 REQUIRED COMPONENTS Core Widgets)
    add_executable(bench_ui_build "${CMAKE_CURRENT_LIST_DIR}/bench_ui_build.cpp")
    target_link_libraries(bench_ui_build PRIVATE tavlo_app tavlo_model Qt6::Widgets benchmark::benchmark)
    set_target_properties(bench_ui_build PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench/ui_build")
    if(TARGET tavlo_assets)
        add_dependencies(bench_ui_build tavlo_assets)
    endif()
    # A MainWindow needs Tavlo.ttf and ui.json in assets/ beside the program.
    add_custom_command(TARGET bench_ui_build POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_directory "${TAVLO_ASSETS_OUTPUT_DIR}" "$<TARGET_FILE_DIR:bench_ui_build>/assets"
        VERBATIM)
endif()
