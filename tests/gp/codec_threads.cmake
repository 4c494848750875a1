# The codec tests also build scores with the benchmarks' score generator.
if(TARGET codec_tests)
    target_sources(codec_tests PRIVATE "${CMAKE_SOURCE_DIR}/bench/score_generator.cpp")
    target_include_directories(codec_tests PRIVATE "${CMAKE_SOURCE_DIR}/bench")
endif()

# Concurrent reads in a program of their own, so that the process-wide tables
# (interned key names, parsed defaults) are first built under contention.
tavlo_add_test(codec_threads_tests
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/codec_threads.cpp"
    LIBS tavlo_gp_codec tavlo_gp_modern tavlo_model)
