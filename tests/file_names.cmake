# End-to-end test of the names the converter is given: any length, the
# system's limits, directories, devices and FIFOs, with decoys beside them.
add_executable(file_names_test ${CMAKE_CURRENT_LIST_DIR}/file_names_test.cpp)
target_link_libraries(file_names_test PRIVATE GTest::gtest_main)
target_include_directories(file_names_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/helpers)
target_compile_definitions(file_names_test PRIVATE
  QUILLMARK_EXE="$<TARGET_FILE:quillmark>"
  FONTS_DIR="${CMAKE_CURRENT_LIST_DIR}/fonts")
add_dependencies(file_names_test quillmark)
gtest_discover_tests(file_names_test DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)
