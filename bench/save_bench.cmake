# GP5 save speed and memory: canon.gp5 (native writer, original bytes, ten
# backups) and the generated large score of the codec benchmark.
if(TARGET tavlo_gp_codec)
    add_executable(save_bench
        "${CMAKE_CURRENT_LIST_DIR}/save_bench.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/score_generator.cpp")
    target_include_directories(save_bench PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
    target_link_libraries(save_bench PRIVATE tavlo_gp_codec tavlo_gp_modern tavlo_model benchmark::benchmark)
    target_compile_definitions(save_bench PRIVATE TAVLO_CORPUS_BUILD_DIR="${TAVLO_CORPUS_DIR}")
    set_target_properties(save_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endif()
