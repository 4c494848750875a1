# The factory drum pattern library drum-patterns.dat, written at build time by
# tools/make_drum_patterns.cpp (linked with libtavlo-gp) into the assets
# folder beside the program. Included by assets/CMakeLists.txt.

add_executable(tavlo_make_drum_patterns "${CMAKE_CURRENT_SOURCE_DIR}/tools/make_drum_patterns.cpp")
target_link_libraries(tavlo_make_drum_patterns PRIVATE tavlo-gp Qt6::Core)
set_target_properties(tavlo_make_drum_patterns PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    BUILD_RPATH "$<TARGET_FILE_DIR:tavlo-gp>")
if(TARGET tavlo_sanitizer_defaults)
    target_link_libraries(tavlo_make_drum_patterns PRIVATE tavlo_sanitizer_defaults)
endif()

set(TAVLO_DRUM_PATTERNS "${TAVLO_ASSETS_OUTPUT_DIR}/drum-patterns.dat")
add_custom_command(OUTPUT "${TAVLO_DRUM_PATTERNS}"
    COMMAND "$<TARGET_FILE:tavlo_make_drum_patterns>" "${TAVLO_DRUM_PATTERNS}"
    DEPENDS tavlo_make_drum_patterns
    COMMENT "Writing the factory drum patterns"
    VERBATIM)
add_custom_target(tavlo_drum_patterns ALL DEPENDS "${TAVLO_DRUM_PATTERNS}")
add_dependencies(tavlo_assets tavlo_drum_patterns)
