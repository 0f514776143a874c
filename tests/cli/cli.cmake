# End-to-end tests of the real executable: every tests/cli/cases/NAME.sh is
# one CTest test, run by run_case.sh against NAME.out, NAME.status and
# NAME.files.  gfasm, the tests' own GF assembler, turns the cases' readable
# listings into GF files.
add_executable(gfasm ${CMAKE_CURRENT_LIST_DIR}/gfasm.cpp)
target_include_directories(gfasm PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../helpers)

file(GLOB cli_cases CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/cases/*.sh)
if(NOT cli_cases)
  message(FATAL_ERROR "no command-line cases in ${CMAKE_CURRENT_LIST_DIR}/cases")
endif()
foreach(case_script ${cli_cases})
  get_filename_component(case_name ${case_script} NAME_WE)
  add_test(NAME cli.${case_name}
    COMMAND ${CMAKE_COMMAND} -E env
      QUILLMARK=$<TARGET_FILE:quillmark>
      GFASM=$<TARGET_FILE:gfasm>
      CASES=${CMAKE_CURRENT_LIST_DIR}/cases
      bash ${CMAKE_CURRENT_LIST_DIR}/run_case.sh ${case_name})
  set_tests_properties(cli.${case_name} PROPERTIES TIMEOUT 60 LABELS cli)
endforeach()
