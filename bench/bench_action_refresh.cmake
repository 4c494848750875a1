# The action refresh after a command (availability of every context action
# and the cursor-driven marks) and the playhead update, on generated scores.
if(TARGET tavlo_app)
    find_package(Qt6 6.4 REQUIRED COMPONENTS Core Widgets)
    add_executable(bench_action_refresh "${CMAKE_CURRENT_LIST_DIR}/bench_action_refresh.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/score_generator.cpp")
    target_link_libraries(bench_action_refresh PRIVATE tavlo_app tavlo_model Qt6::Widgets benchmark::benchmark)
    set_target_properties(bench_action_refresh PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench/action_refresh")
    if(TARGET tavlo_assets)
        add_dependencies(bench_action_refresh tavlo_assets)
    endif()
    add_custom_command(TARGET bench_action_refresh POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_directory "${TAVLO_ASSETS_OUTPUT_DIR}" "$<TARGET_FILE_DIR:bench_action_refresh>/assets"
        VERBATIM)
endif()
