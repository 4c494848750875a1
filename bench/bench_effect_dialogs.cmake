# Constructing and accepting the mix table, harmonic and grace note dialogs,
# and the mix table command up to its dialog on the corpus's canon.gp5.
if(TARGET tavlo_app)
    find_package(Qt6 6.4 REQUIRED COMPONENTS Core Widgets)
    add_executable(bench_effect_dialogs "${CMAKE_CURRENT_LIST_DIR}/bench_effect_dialogs.cpp")
    target_link_libraries(bench_effect_dialogs PRIVATE tavlo_app tavlo_model Qt6::Widgets benchmark::benchmark)
    target_compile_definitions(bench_effect_dialogs PRIVATE TAVLO_CORPUS_BUILD_DIR="${TAVLO_CORPUS_DIR}")
    set_target_properties(bench_effect_dialogs PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
    add_dependencies(bench_effect_dialogs tavlo_bench_assets)
endif()
