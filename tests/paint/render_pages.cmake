# Renders the PNG pages of a few corpus scores with render_pages (ctest case
# render_pages_corpus). Without the corpus it prints the line that the case's
# SKIP_REGULAR_EXPRESSION reports as skipped (a script of CMake 3.25 cannot
# choose its exit code).
if(NOT EXISTS "${CORPUS}/reference.jsonl")
    message("corpus not found at ${CORPUS}: skipped")
    return()
endif()
set(files gp5/canon.gp5 gp5/effects.gp5 gp5/bends.gp5 gp3/tuplets.gp3
    gp5/repeat-close-alternate-endings.gp5 gp5/ottavia.gp5 gp5/pg-Directions.gp5)
foreach(f ${files})
    execute_process(COMMAND "${RENDER_PAGES}" "${CORPUS}/${f}" "${OUT}" RESULT_VARIABLE rc
        OUTPUT_VARIABLE pages ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "render_pages ${f} failed (${rc}): ${err}")
    endif()
    # The platform's note about a missing runtime folder is not the painter's.
    string(REGEX REPLACE "QStandardPaths: XDG_RUNTIME_DIR[^\n]*\n?" "" err "${err}")
    if(err)
        message(FATAL_ERROR "render_pages ${f} printed: ${err}")
    endif()
    get_filename_component(base "${f}" NAME_WE)
    if(NOT EXISTS "${OUT}/${base}-1.png")
        message(FATAL_ERROR "no page written for ${f}")
    endif()
endforeach()
