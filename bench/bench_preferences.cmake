# Settings and update-check parsing: worst-case update replies.
if(TARGET tavlo_app)
    add_executable(bench_preferences "${CMAKE_CURRENT_LIST_DIR}/bench_preferences.cpp")
    target_link_libraries(bench_preferences PRIVATE tavlo_app tavlo_model benchmark::benchmark)
    set_target_properties(bench_preferences PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endif()
