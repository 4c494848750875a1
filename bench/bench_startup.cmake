# Start-up time of the whole program (run as processes), empty and with a score.
if(TARGET tavloguitar)
    find_package(Qt6 6.4 REQUIRED COMPONENTS Core)
    add_executable(bench_startup "${CMAKE_CURRENT_LIST_DIR}/bench_startup.cpp")
    target_link_libraries(bench_startup PRIVATE Qt6::Core benchmark::benchmark)
    target_compile_definitions(bench_startup PRIVATE
        TAVLO_CORPUS_BUILD_DIR="${TAVLO_CORPUS_DIR}"
        TAVLO_BENCH_PROGRAM="$<TARGET_FILE:tavloguitar>")
    set_target_properties(bench_startup PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
    add_dependencies(bench_startup tavloguitar)
    if(TARGET tavlo_assets)
        add_dependencies(bench_startup tavlo_assets)
    endif()
endif()
