# The music font Tavlo.ttf, generated from LilyPond's Emmentaler and DejaVu Sans
# by tools/make_music_font.py into the assets folder beside the program.
# Included by assets/CMakeLists.txt (which copies Tavlo-LICENSE.txt beside it).

file(GLOB _tavlo_emmentaler_candidates "/usr/share/lilypond/*/fonts/otf/emmentaler-20.otf")
list(SORT _tavlo_emmentaler_candidates)
set(_tavlo_emmentaler_default "/usr/share/lilypond/2.24.1/fonts/otf/emmentaler-20.otf")
if(_tavlo_emmentaler_candidates)
    list(GET _tavlo_emmentaler_candidates -1 _tavlo_emmentaler_default)
endif()
set(TAVLO_EMMENTALER_FONT "${_tavlo_emmentaler_default}" CACHE FILEPATH
    "LilyPond's Emmentaler music font (emmentaler-20.otf, Debian package lilypond-fonts)")
set(TAVLO_DEJAVU_SANS_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" CACHE FILEPATH
    "DejaVu Sans (DejaVuSans.ttf, Debian package fonts-dejavu-core)")

if(NOT EXISTS "${TAVLO_EMMENTALER_FONT}")
    message(FATAL_ERROR "The music font needs LilyPond's Emmentaler font, not found at "
        "'${TAVLO_EMMENTALER_FONT}'. Install the Debian package lilypond-fonts "
        "(apt-get install lilypond-fonts) or set TAVLO_EMMENTALER_FONT.")
endif()
if(NOT EXISTS "${TAVLO_DEJAVU_SANS_FONT}")
    message(FATAL_ERROR "The music font needs DejaVu Sans, not found at "
        "'${TAVLO_DEJAVU_SANS_FONT}'. Install the Debian package fonts-dejavu-core "
        "(apt-get install fonts-dejavu-core) or set TAVLO_DEJAVU_SANS_FONT.")
endif()

# A Python 3 that can import fontTools: the system one, not a version
# manager's shim that does not see the Debian package.
if(NOT TAVLO_FONT_PYTHON)
    find_program(_tavlo_python_candidate_path NAMES python3 NO_CACHE)
    set(_tavlo_python_candidates /usr/bin/python3 "${_tavlo_python_candidate_path}")
    foreach(candidate ${_tavlo_python_candidates})
        if(candidate AND EXISTS "${candidate}")
            execute_process(COMMAND "${candidate}" -c "import fontTools.cu2qu, fontTools.fontBuilder"
                RESULT_VARIABLE _tavlo_fonttools_result OUTPUT_QUIET ERROR_QUIET)
            if(_tavlo_fonttools_result EQUAL 0)
                set(TAVLO_FONT_PYTHON "${candidate}" CACHE FILEPATH
                    "Python 3 interpreter with fontTools, used to build the music font")
                break()
            endif()
        endif()
    endforeach()
endif()
if(NOT TAVLO_FONT_PYTHON)
    message(FATAL_ERROR "Building the music font needs a Python 3 that can import fontTools. "
        "Install the Debian package python3-fonttools (apt-get install python3-fonttools); "
        "a Python of a version manager (pyenv and the like) may not see it: set "
        "TAVLO_FONT_PYTHON to /usr/bin/python3.")
endif()
execute_process(COMMAND "${TAVLO_FONT_PYTHON}" -c "import fontTools.cu2qu, fontTools.fontBuilder"
    RESULT_VARIABLE _tavlo_fonttools_result OUTPUT_QUIET ERROR_QUIET)
if(NOT _tavlo_fonttools_result EQUAL 0)
    message(FATAL_ERROR "'${TAVLO_FONT_PYTHON}' cannot import fontTools. Install the Debian "
        "package python3-fonttools or point TAVLO_FONT_PYTHON at a Python 3 that has it.")
endif()

set(TAVLO_MUSIC_FONT "${TAVLO_ASSETS_OUTPUT_DIR}/Tavlo.ttf")
set(_tavlo_font_script "${CMAKE_CURRENT_SOURCE_DIR}/tools/make_music_font.py")
add_custom_command(OUTPUT "${TAVLO_MUSIC_FONT}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${TAVLO_ASSETS_OUTPUT_DIR}"
    COMMAND "${TAVLO_FONT_PYTHON}" "${_tavlo_font_script}"
        --emmentaler "${TAVLO_EMMENTALER_FONT}" --dejavu "${TAVLO_DEJAVU_SANS_FONT}"
        --output "${TAVLO_MUSIC_FONT}"
    DEPENDS "${_tavlo_font_script}" "${TAVLO_EMMENTALER_FONT}" "${TAVLO_DEJAVU_SANS_FONT}"
    COMMENT "Building the music font Tavlo.ttf"
    VERBATIM)
add_custom_target(tavlo_music_font ALL DEPENDS "${TAVLO_MUSIC_FONT}")
add_dependencies(tavlo_assets tavlo_music_font)
