# Zoom steps, view modes, the multitrack switch and the event filter on a
# generated 4-track, 2,000-bar score.
if(TARGET tavlo_app)
    find_package(Qt6 6.4 REQUIRED COMPONENTS Core Widgets)
    add_executable(bench_view_modes "${CMAKE_CURRENT_LIST_DIR}/bench_view_modes.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/score_generator.cpp")
    target_link_libraries(bench_view_modes PRIVATE tavlo_app tavlo_model Qt6::Widgets benchmark::benchmark)
    set_target_properties(bench_view_modes PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench/view_modes")
    if(TARGET tavlo_assets)
        add_dependencies(bench_view_modes tavlo_assets)
    endif()
    add_custom_command(TARGET bench_view_modes POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_directory "${TAVLO_ASSETS_OUTPUT_DIR}" "$<TARGET_FILE_DIR:bench_view_modes>/assets"
        VERBATIM)
endif()
