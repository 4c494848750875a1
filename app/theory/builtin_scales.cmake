# The built-in scale text is generated from the shipped assets/Scales.dat, so
# the two cannot drift. Included by app/CMakeLists.txt once tavlo_theory exists.
set(_tavlo_scales_source "${CMAKE_SOURCE_DIR}/assets/Scales.dat")
set(_tavlo_scales_output "${CMAKE_CURRENT_BINARY_DIR}/theory/builtin_scales.cpp")
add_custom_command(OUTPUT "${_tavlo_scales_output}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${_tavlo_scales_source} -DOUTPUT=${_tavlo_scales_output}
        -P "${CMAKE_CURRENT_SOURCE_DIR}/theory/embed_scales.cmake"
    DEPENDS "${_tavlo_scales_source}" "${CMAKE_CURRENT_SOURCE_DIR}/theory/embed_scales.cmake"
    VERBATIM)
target_sources(tavlo_theory PRIVATE "${_tavlo_scales_output}")
