# Settings: update-reply parsing on worst-case bodies, and the preferences
# dialog (building it with 400 commands, the search, one preview cycle on a
# corpus score, collecting the shortcuts) offscreen on a temporary INI.
if(TARGET tavlo_app)
    find_package(Qt6 6.4 REQUIRED COMPONENTS Core Widgets)
    add_executable(bench_preferences "${CMAKE_CURRENT_LIST_DIR}/bench_preferences.cpp")
    target_link_libraries(bench_preferences PRIVATE tavlo_app tavlo_model Qt6::Widgets benchmark::benchmark)
    target_compile_definitions(bench_preferences PRIVATE TAVLO_CORPUS_BUILD_DIR="${TAVLO_CORPUS_DIR}")
    set_target_properties(bench_preferences PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
    if(TARGET tavlo_assets)
        add_dependencies(bench_preferences tavlo_assets)
    endif()
    add_dependencies(bench_preferences tavlo_bench_assets)
endif()
