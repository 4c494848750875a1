# The track mixer: tuning labels of one relayout (uncached and cached), the
# instrument refresh while the playhead moves, and one mixer commit over a
# long channel chain; offscreen on a temporary INI.
if(TARGET tavlo_app)
    find_package(Qt6 6.4 REQUIRED COMPONENTS Core Widgets)
    add_executable(bench_track_mixer "${CMAKE_CURRENT_LIST_DIR}/bench_track_mixer.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/score_generator.cpp")
    target_link_libraries(bench_track_mixer PRIVATE tavlo_app tavlo_model Qt6::Widgets benchmark::benchmark)
    target_compile_definitions(bench_track_mixer PRIVATE TAVLO_CORPUS_BUILD_DIR="${TAVLO_CORPUS_DIR}")
    set_target_properties(bench_track_mixer PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
    if(TARGET tavlo_assets)
        add_dependencies(bench_track_mixer tavlo_assets)
    endif()
    add_dependencies(bench_track_mixer tavlo_bench_assets)
endif()
