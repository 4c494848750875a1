# The instrument panes: the note display over a simulated playback of the
# corpus score, the next-beat search past many empty bars, painting the pane
# widgets and listing the shipped drum patterns; offscreen on a temporary INI.
if(TARGET tavlo_app)
    find_package(Qt6 6.4 REQUIRED COMPONENTS Core Widgets)
    add_executable(bench_panes "${CMAKE_CURRENT_LIST_DIR}/bench_panes.cpp")
    target_link_libraries(bench_panes PRIVATE tavlo_app tavlo_model tavlo-gp Qt6::Widgets benchmark::benchmark)
    target_compile_definitions(bench_panes PRIVATE TAVLO_CORPUS_BUILD_DIR="${TAVLO_CORPUS_DIR}")
    set_target_properties(bench_panes PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
    if(TARGET tavlo_assets)
        add_dependencies(bench_panes tavlo_assets)
    endif()
    add_dependencies(bench_panes tavlo_bench_assets)
endif()
