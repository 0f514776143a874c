# End-to-end test on the real fonts in tests/fonts: runs the converter's
# executable and compares its PXL files with gftype's listings of the fonts.
# Needs no TeX installation: the fonts and listings are committed.
add_executable(real_fonts_test ${CMAKE_CURRENT_LIST_DIR}/real_fonts_test.cpp)
target_link_libraries(real_fonts_test PRIVATE GTest::gtest_main)
target_include_directories(real_fonts_test PRIVATE
  ${PROJECT_SOURCE_DIR}/src            # pxl/layout.h
  ${CMAKE_CURRENT_LIST_DIR}/helpers)   # temp_dir.h
target_compile_definitions(real_fonts_test PRIVATE
  QUILLMARK_EXE="$<TARGET_FILE:quillmark>"
  FONTS_DIR="${CMAKE_CURRENT_LIST_DIR}/fonts"
  EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
add_dependencies(real_fonts_test quillmark)
# pxlshow, where it is built, reads the large fonts' PXL files too.
if(TARGET pxlshow)
  target_compile_definitions(real_fonts_test PRIVATE PXLSHOW_EXE="$<TARGET_FILE:pxlshow>")
  add_dependencies(real_fonts_test pxlshow)
endif()
gtest_discover_tests(real_fonts_test DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)
