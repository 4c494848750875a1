# The tab notation converter on generated songs, and the patch catalogue.
if(TARGET tavlo_app)
    add_executable(bench_tabconvert "${CMAKE_CURRENT_LIST_DIR}/bench_tabconvert.cpp")
    target_link_libraries(bench_tabconvert PRIVATE tavlo_app tavlo_model benchmark::benchmark)
    set_target_properties(bench_tabconvert PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
    add_dependencies(bench_tabconvert tavlo_bench_assets)
endif()
