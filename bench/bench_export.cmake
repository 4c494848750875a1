# Page export of gp5/canon.gp5 to PDF and PNG through the export dialog, and
# printing to a PDF printer, in the track-0 and the multitrack view.
if(TARGET tavlo_app)
    add_executable(bench_export "${CMAKE_CURRENT_LIST_DIR}/bench_export.cpp")
    target_link_libraries(bench_export PRIVATE tavlo_app tavlo_model benchmark::benchmark)
    target_compile_definitions(bench_export PRIVATE TAVLO_CORPUS_BUILD_DIR="${TAVLO_CORPUS_DIR}")
    set_target_properties(bench_export PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
    if(TARGET tavlo_assets)
        add_dependencies(bench_export tavlo_assets)
    endif()
    add_dependencies(bench_export tavlo_bench_assets)
endif()
