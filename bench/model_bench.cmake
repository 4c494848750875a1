# Reader speed and memory on a generated score of 64 tracks x 2,000 bars.
add_executable(model_bench
    "${CMAKE_CURRENT_LIST_DIR}/model_bench.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/score_generator.cpp")
target_include_directories(model_bench PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
target_link_libraries(model_bench PRIVATE tavlo_model benchmark::benchmark)
set_target_properties(model_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
