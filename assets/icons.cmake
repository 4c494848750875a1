# The interface icons, drawn at build time by tools/make_icons.cpp into
# icons/ of the assets folder beside the program. They need the music font
# (tavlo_music_font, font.cmake) and DejaVu Sans.
# Included by assets/CMakeLists.txt.

find_package(Qt6 6.4 REQUIRED COMPONENTS Gui)
get_filename_component(_tavlo_dejavu_dir "${TAVLO_DEJAVU_SANS_FONT}" DIRECTORY)
set(TAVLO_DEJAVU_SANS_BOLD_FONT "${_tavlo_dejavu_dir}/DejaVuSans-Bold.ttf" CACHE FILEPATH
    "DejaVu Sans Bold (DejaVuSans-Bold.ttf, Debian package fonts-dejavu-core)")
if(NOT EXISTS "${TAVLO_DEJAVU_SANS_BOLD_FONT}")
    message(FATAL_ERROR "The icons need DejaVu Sans Bold, not found at '${TAVLO_DEJAVU_SANS_BOLD_FONT}'. "
        "Install the Debian package fonts-dejavu-core or set TAVLO_DEJAVU_SANS_BOLD_FONT.")
endif()

add_executable(tavlo_make_icons "${CMAKE_CURRENT_SOURCE_DIR}/tools/make_icons.cpp")
target_link_libraries(tavlo_make_icons PRIVATE Qt6::Gui)
set_target_properties(tavlo_make_icons PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
if(TARGET tavlo_sanitizer_defaults)
    target_link_libraries(tavlo_make_icons PRIVATE tavlo_sanitizer_defaults)
endif()

set(_tavlo_icons_stamp "${CMAKE_CURRENT_BINARY_DIR}/icons.stamp")
add_custom_command(OUTPUT "${_tavlo_icons_stamp}"
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
        "$<TARGET_FILE:tavlo_make_icons>"
        --music-font "${TAVLO_MUSIC_FONT}" --sans "${TAVLO_DEJAVU_SANS_FONT}"
        --sans-bold "${TAVLO_DEJAVU_SANS_BOLD_FONT}" --output "${TAVLO_ASSETS_OUTPUT_DIR}"
    COMMAND ${CMAKE_COMMAND} -E touch "${_tavlo_icons_stamp}"
    DEPENDS tavlo_make_icons "${TAVLO_MUSIC_FONT}" "${TAVLO_DEJAVU_SANS_FONT}" "${TAVLO_DEJAVU_SANS_BOLD_FONT}"
    COMMENT "Drawing the interface icons"
    VERBATIM)
add_custom_target(tavlo_icons ALL DEPENDS "${_tavlo_icons_stamp}")
add_dependencies(tavlo_icons tavlo_music_font)
add_dependencies(tavlo_assets tavlo_icons)
