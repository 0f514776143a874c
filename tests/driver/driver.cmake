# A real DVI driver prints TeX documents from the converter's PXL files and
# from gftopk's PK files alike (tests/driver/driver_test.sh); skipped, with
# the reason, where TeX and the driver are not installed.
add_test(NAME driver.pxl_prints_as_pk
  COMMAND ${CMAKE_COMMAND} -E env QUILLMARK=$<TARGET_FILE:quillmark>
    bash ${CMAKE_CURRENT_LIST_DIR}/driver_test.sh)
set_tests_properties(driver.pxl_prints_as_pk PROPERTIES TIMEOUT 120 LABELS driver SKIP_RETURN_CODE 77)
