# Codec reading speed and memory (canon.gp5 and a generated large score).
add_executable(codec_bench
    "${CMAKE_CURRENT_LIST_DIR}/codec_bench.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/score_generator.cpp")
target_include_directories(codec_bench PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
target_link_libraries(codec_bench PRIVATE tavlo_gp_codec tavlo_gp_modern tavlo_model benchmark::benchmark)
target_compile_definitions(codec_bench PRIVATE TAVLO_CORPUS_BUILD_DIR="${TAVLO_CORPUS_DIR}")
set_target_properties(codec_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
