# The fuzz entry without libFuzzer: replays the committed corpus and every
# input that ever failed (fuzz/regressions) as part of the test suite, so
# that they run under g++ and in the sanitizer build too.  The libFuzzer
# build itself is fuzz/run_fuzz.sh.
add_executable(fuzz_replay
  ${CMAKE_CURRENT_LIST_DIR}/fuzz_convert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/replay_main.cpp)
target_link_libraries(fuzz_replay PRIVATE quillmark_core)
add_test(NAME fuzz.replay
  COMMAND fuzz_replay ${CMAKE_CURRENT_LIST_DIR}/corpus ${CMAKE_CURRENT_LIST_DIR}/regressions)
set_tests_properties(fuzz.replay PROPERTIES TIMEOUT 300 LABELS fuzz)

# The real fonts through the same checks: whole METAFONT fonts, larger than
# the fuzzer's inputs, held against the model byte for byte.
file(GLOB real_gf_fonts ${PROJECT_SOURCE_DIR}/tests/fonts/*gf ${PROJECT_SOURCE_DIR}/examples/*gf)
if(real_gf_fonts)
  add_test(NAME fuzz.replay_real_fonts COMMAND fuzz_replay ${real_gf_fonts})
  set_tests_properties(fuzz.replay_real_fonts PROPERTIES TIMEOUT 300 LABELS fuzz)
endif()

# Writes the hand-made cases of the malformed-input table as seed files
# (fuzz_seeds DIR, run by fuzz/make_corpus.sh) and the large inputs of the
# bounded-cost check (fuzz_seeds --cost DIR, run by fuzz/bounded_cost.sh).
if(EXISTS ${PROJECT_SOURCE_DIR}/tests/malformed/cases.cpp)
  add_executable(fuzz_seeds
    ${CMAKE_CURRENT_LIST_DIR}/make_seeds.cpp
    ${PROJECT_SOURCE_DIR}/tests/malformed/cases.cpp)
  target_include_directories(fuzz_seeds PRIVATE
    ${PROJECT_SOURCE_DIR}/tests/malformed
    ${PROJECT_SOURCE_DIR}/tests/helpers)
endif()
