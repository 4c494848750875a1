# The dialog button icons OK.png, Cancel.png, Yes.png and No.png, drawn by
# tools/make_dialog_icons.py into icons/ of the assets folder beside the
# program. An icon of the same name committed in icons/ is copied instead.
# Included by assets/CMakeLists.txt.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_tavlo_dialog_icon_script "${CMAKE_CURRENT_SOURCE_DIR}/tools/make_dialog_icons.py")
set(_tavlo_dialog_icon_outputs "")
foreach(name OK.png Cancel.png Yes.png No.png)
    if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/icons/${name}")
        set(out "${TAVLO_ASSETS_OUTPUT_DIR}/icons/${name}")
        add_custom_command(OUTPUT "${out}"
            COMMAND "${Python3_EXECUTABLE}" "${_tavlo_dialog_icon_script}" "${TAVLO_ASSETS_OUTPUT_DIR}/icons" "${name}"
            DEPENDS "${_tavlo_dialog_icon_script}"
            COMMENT "Drawing the dialog icon ${name}"
            VERBATIM)
        list(APPEND _tavlo_dialog_icon_outputs "${out}")
    endif()
endforeach()
if(_tavlo_dialog_icon_outputs)
    add_custom_target(tavlo_dialog_icons ALL DEPENDS ${_tavlo_dialog_icon_outputs})
    add_dependencies(tavlo_assets tavlo_dialog_icons)
endif()
