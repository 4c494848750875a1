# Guitar Pro 6-8 import: readScore and decodeModern on corpus files, and a
# generated score just under the import budget.
add_executable(modern_bench "${CMAKE_CURRENT_LIST_DIR}/modern_bench.cpp")
target_link_libraries(modern_bench PRIVATE tavlo_gp_modern tavlo_model Qt6::Core benchmark::benchmark)
if(TARGET tavlo_gp_codec)
    target_link_libraries(modern_bench PRIVATE tavlo_gp_codec)
    target_compile_definitions(modern_bench PRIVATE TAVLO_HAVE_CODEC=1)
endif()
target_compile_definitions(modern_bench PRIVATE TAVLO_CORPUS_BUILD_DIR="${TAVLO_CORPUS_DIR}")
