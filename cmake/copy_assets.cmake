# cmake -DFROM=dir -DTO=dir -P copy_assets.cmake: copies the assets folder,
# recreating symbolic links as links (the SoundFont is one) instead of copying
# what they point to.
file(GLOB_RECURSE _entries LIST_DIRECTORIES false RELATIVE "${FROM}" "${FROM}/*")
foreach(e ${_entries})
    get_filename_component(_dir "${TO}/${e}" DIRECTORY)
    file(MAKE_DIRECTORY "${_dir}")
    if(IS_SYMLINK "${FROM}/${e}")
        file(READ_SYMLINK "${FROM}/${e}" _target)
        file(REMOVE "${TO}/${e}")
        file(CREATE_LINK "${_target}" "${TO}/${e}" SYMBOLIC)
    else()
        file(COPY_FILE "${FROM}/${e}" "${TO}/${e}" ONLY_IF_DIFFERENT)
    endif()
endforeach()
