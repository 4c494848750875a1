# The setup selector over a generated 10,000-bar score, the markers list
# refresh and the construction of the key and time signature dialogs.
if(TARGET tavlo_app)
    find_package(Qt6 6.4 REQUIRED COMPONENTS Core Widgets)
    add_executable(bench_bar_dialogs "${CMAKE_CURRENT_LIST_DIR}/bench_bar_dialogs.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/score_generator.cpp")
    target_link_libraries(bench_bar_dialogs PRIVATE tavlo_app tavlo_model Qt6::Widgets benchmark::benchmark)
    set_target_properties(bench_bar_dialogs PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
    add_dependencies(bench_bar_dialogs tavlo_bench_assets)
endif()
