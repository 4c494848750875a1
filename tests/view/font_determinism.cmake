# Runs the music-font generator twice and fails unless both files are equal
# byte for byte.  Called with -DPYTHON= -DSCRIPT= -DEMMENTALER= -DDEJAVU= -DWORK=
file(MAKE_DIRECTORY "${WORK}")
foreach(n 1 2)
    execute_process(COMMAND "${PYTHON}" "${SCRIPT}" --emmentaler "${EMMENTALER}" --dejavu "${DEJAVU}"
        --output "${WORK}/Tavlo-${n}.ttf" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "the font generator failed (${rc})")
    endif()
endforeach()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/Tavlo-1.ttf" "${WORK}/Tavlo-2.ttf"
    RESULT_VARIABLE same)
if(NOT same EQUAL 0)
    message(FATAL_ERROR "two runs of the font generator gave different bytes")
endif()
