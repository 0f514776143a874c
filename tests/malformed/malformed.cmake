# Malformed GF files on the real executable: truncations and byte changes of
# two small METAFONT fonts (tiny.100gf here, oddities.250gf in tests/fonts),
# and the hand-made table of cases.cpp.  Each input is one process with a
# time bound; the sweeps run a few at a time.
add_executable(malformed_test
  ${CMAKE_CURRENT_LIST_DIR}/malformed_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cases.cpp)
target_link_libraries(malformed_test PRIVATE GTest::gtest_main)
target_include_directories(malformed_test PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}
  ${CMAKE_CURRENT_LIST_DIR}/../helpers    # run_program.h, pxl_reader.h, temp_dir.h
  ${PROJECT_SOURCE_DIR}/src)              # pxl/layout.h
target_compile_definitions(malformed_test PRIVATE
  QUILLMARK_EXE="$<TARGET_FILE:quillmark>"
  FONTS_DIR="${CMAKE_CURRENT_LIST_DIR}/../fonts"
  MALFORMED_DIR="${CMAKE_CURRENT_LIST_DIR}")
add_dependencies(malformed_test quillmark)
gtest_discover_tests(malformed_test DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 300 LABELS malformed)
