# The General MIDI SoundFont of the built-in synthesizer: Debian's
# default-GM.sf2 from the package fluid-soundfont-gm (MIT licence), linked
# into the assets folder beside the program (the file is about 148 MB).
# Included by assets/CMakeLists.txt.

set(TAVLO_GM_SOUNDFONT "/usr/share/sounds/sf2/default-GM.sf2" CACHE FILEPATH
    "General MIDI SoundFont (default-GM.sf2, Debian package fluid-soundfont-gm)")
if(NOT EXISTS "${TAVLO_GM_SOUNDFONT}")
    message(FATAL_ERROR "The built-in synthesizer needs a General MIDI SoundFont, not found at "
        "'${TAVLO_GM_SOUNDFONT}'. Install the Debian package fluid-soundfont-gm "
        "(apt-get install fluid-soundfont-gm) or set TAVLO_GM_SOUNDFONT.")
endif()
get_filename_component(_tavlo_gm_soundfont_real "${TAVLO_GM_SOUNDFONT}" REALPATH)
set(_tavlo_gm_soundfont_link "${TAVLO_ASSETS_OUTPUT_DIR}/default-GM.sf2")
add_custom_command(OUTPUT "${_tavlo_gm_soundfont_link}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${TAVLO_ASSETS_OUTPUT_DIR}"
    COMMAND ${CMAKE_COMMAND} -E create_symlink "${_tavlo_gm_soundfont_real}" "${_tavlo_gm_soundfont_link}"
    COMMENT "Linking the General MIDI SoundFont"
    VERBATIM)
add_custom_target(tavlo_soundfont ALL DEPENDS "${_tavlo_gm_soundfont_link}")
add_dependencies(tavlo_assets tavlo_soundfont)
set(TAVLO_GM_SOUNDFONT_FILE "${_tavlo_gm_soundfont_link}" CACHE INTERNAL "")
