# GP5 save: checks, GP5 forms, verification, the file mechanics of saveFile
# and the corpus round trips.
file(GLOB TAVLO_SAVE_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/save_*_test.cpp")
if(TAVLO_SAVE_TEST_SOURCES AND TARGET tavlo_gp_codec)
    tavlo_add_test(save_tests SOURCES ${TAVLO_SAVE_TEST_SOURCES}
        LIBS tavlo_gp_codec tavlo_gp_modern tavlo_model)
endif()
