# The batch recipes that README.md and quillmark(1) show, run as written on
# three small fonts (tests/batch/batch_test.sh).
add_test(NAME batch.recipes
  COMMAND ${CMAKE_COMMAND} -E env QUILLMARK=$<TARGET_FILE:quillmark>
    bash ${CMAKE_CURRENT_LIST_DIR}/batch_test.sh)
set_tests_properties(batch.recipes PROPERTIES TIMEOUT 120 LABELS batch)
