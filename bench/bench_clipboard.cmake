# The score clipboard on the corpus's canon.gp5: writing a bars envelope of
# the whole score, the cached reader, the payload check and the pastes.
if(TARGET tavlo_app)
    add_executable(bench_clipboard "${CMAKE_CURRENT_LIST_DIR}/bench_clipboard.cpp")
    target_include_directories(bench_clipboard PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
    target_link_libraries(bench_clipboard PRIVATE tavlo_app tavlo_model benchmark::benchmark)
    target_compile_definitions(bench_clipboard PRIVATE TAVLO_CORPUS_BUILD_DIR="${TAVLO_CORPUS_DIR}")
    set_target_properties(bench_clipboard PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
    if(TARGET tavlo_assets)
        add_dependencies(bench_clipboard tavlo_assets)
    endif()
    add_dependencies(bench_clipboard tavlo_bench_assets)
endif()
