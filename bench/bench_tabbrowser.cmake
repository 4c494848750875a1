# The tab browser: the conversion task on 20 generated track bodies (time
# and peak memory against the raw size), and a 100-track download from a
# fake tab service on 127.0.0.1.
if(TARGET tavlo_app)
    find_package(Qt6 6.4 REQUIRED COMPONENTS Network Widgets)
    add_executable(bench_tabbrowser "${CMAKE_CURRENT_LIST_DIR}/bench_tabbrowser.cpp")
    target_link_libraries(bench_tabbrowser PRIVATE tavlo_app tavlo_model Qt6::Network Qt6::Widgets benchmark::benchmark)
    target_include_directories(bench_tabbrowser PRIVATE "${CMAKE_SOURCE_DIR}/tests" "${CMAKE_SOURCE_DIR}/tests/support")
    set_target_properties(bench_tabbrowser PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
    add_dependencies(bench_tabbrowser tavlo_bench_assets)
endif()
