# The bend and tremolo bar dialog: amount labels, painting the curve editor
# and the preset buttons, and building the dialog with curve clicks.
if(TARGET tavlo_app)
    add_executable(bench_bend "${CMAKE_CURRENT_LIST_DIR}/bench_bend.cpp")
    target_link_libraries(bench_bend PRIVATE tavlo_app tavlo_model benchmark::benchmark)
    set_target_properties(bench_bend PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endif()
