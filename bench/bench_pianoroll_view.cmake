# The piano-roll note model, painting, zoom and placement test on the corpus
# score and on a generated 100,000-bar score.
if(TARGET tavlo_app)
    add_executable(bench_pianoroll_view "${CMAKE_CURRENT_LIST_DIR}/bench_pianoroll_view.cpp")
    target_link_libraries(bench_pianoroll_view PRIVATE tavlo_app tavlo_model benchmark::benchmark)
    target_include_directories(bench_pianoroll_view PRIVATE "${CMAKE_SOURCE_DIR}/tests/support")
    target_compile_definitions(bench_pianoroll_view PRIVATE TAVLO_CORPUS_BUILD_DIR="${TAVLO_CORPUS_DIR}")
    set_target_properties(bench_pianoroll_view PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endif()
