# The dialog commands on the generated 64-track, 2,000-bar score, with
# dialogs that accept at once: a direction toggle, the beat-level frame of
# "Beat_MixTable", clearing 100 bars on all tracks and the loop end scan.
if(TARGET tavlo_app)
    find_package(Qt6 6.4 REQUIRED COMPONENTS Core Widgets)
    add_executable(bench_dialog_commands "${CMAKE_CURRENT_LIST_DIR}/bench_dialog_commands.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/score_generator.cpp")
    target_link_libraries(bench_dialog_commands PRIVATE tavlo_app tavlo_model Qt6::Widgets benchmark::benchmark)
    set_target_properties(bench_dialog_commands PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
    add_dependencies(bench_dialog_commands tavlo_bench_assets)
endif()
