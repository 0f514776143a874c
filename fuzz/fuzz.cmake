# The fuzz entries, each built two ways:
#
#   fuzz_convert.cpp (with model.cpp)   the converter, one whole conversion
#                                       per input, checked against the model
#   fuzz_pxlshow.cpp                    pxlshow's check, listing and drawing
#   fuzz_dvi.cpp                        pxlfonts' DVI reader and resolutions
#
# With the test suite, without libFuzzer: fuzz_replay, pxlshow_fuzz_replay
# and dvi_fuzz_replay replay the committed inputs, so that they run under g++
# and in the sanitizer build too.  With QUILLMARK_FUZZ: the libFuzzer targets
# fuzz_convert, fuzz_pxlshow and fuzz_dvi, under AddressSanitizer and
# UndefinedBehaviorSanitizer (fuzz/run_fuzz.sh builds and runs fuzz_convert).

if(QUILLMARK_TESTS)
  add_executable(fuzz_replay
    ${CMAKE_CURRENT_LIST_DIR}/fuzz_convert.cpp
    ${CMAKE_CURRENT_LIST_DIR}/model.cpp
    ${CMAKE_CURRENT_LIST_DIR}/replay_main.cpp)
  target_link_libraries(fuzz_replay PRIVATE quillmark_core)
  # The committed corpus and every input that ever failed (regressions).
  add_test(NAME fuzz.replay
    COMMAND fuzz_replay ${CMAKE_CURRENT_LIST_DIR}/corpus ${CMAKE_CURRENT_LIST_DIR}/regressions)
  set_tests_properties(fuzz.replay PROPERTIES TIMEOUT 300 LABELS fuzz)

  # The real fonts through the same checks: whole METAFONT fonts, larger than
  # the fuzzer's inputs, held against the model byte for byte.
  file(GLOB real_gf_fonts ${PROJECT_SOURCE_DIR}/tests/fonts/*gf ${PROJECT_SOURCE_DIR}/tests/fonts/large/*gf
    ${PROJECT_SOURCE_DIR}/examples/*gf
    ${PROJECT_SOURCE_DIR}/tests/malformed/*gf ${PROJECT_SOURCE_DIR}/tests/batch/fonts/*gf)
  if(NOT real_gf_fonts)
    message(FATAL_ERROR "no GF fonts in tests/fonts or examples")
  endif()
  add_test(NAME fuzz.replay_real_fonts COMMAND fuzz_replay ${real_gf_fonts})
  set_tests_properties(fuzz.replay_real_fonts PROPERTIES TIMEOUT 300 LABELS fuzz)

  if(QUILLMARK_PXLSHOW)
    add_executable(pxlshow_fuzz_replay
      ${CMAKE_CURRENT_LIST_DIR}/fuzz_pxlshow.cpp
      ${CMAKE_CURRENT_LIST_DIR}/replay_main.cpp)
    target_link_libraries(pxlshow_fuzz_replay PRIVATE pxlshow_core)
    add_test(NAME pxlshow_fuzz_seeds
      COMMAND pxlshow_fuzz_replay ${PROJECT_SOURCE_DIR}/tests/pxlshow/fuzz_seeds)
  endif()

  add_executable(dvi_fuzz_replay
    ${CMAKE_CURRENT_LIST_DIR}/fuzz_dvi.cpp
    ${CMAKE_CURRENT_LIST_DIR}/replay_main.cpp)
  target_link_libraries(dvi_fuzz_replay PRIVATE pxlfonts_core)
  add_test(NAME pxlfonts_fuzz_seeds
    COMMAND dvi_fuzz_replay ${PROJECT_SOURCE_DIR}/tests/pxlfonts/fuzz_seeds)

  # Writes the hand-made cases of the malformed-input table as seed files
  # (fuzz_seeds DIR, run by fuzz/make_corpus.sh) and the large inputs of the
  # bounded-cost check (fuzz_seeds --cost DIR, run by fuzz/bounded_cost.sh).
  add_executable(fuzz_seeds
    ${CMAKE_CURRENT_LIST_DIR}/make_seeds.cpp
    ${PROJECT_SOURCE_DIR}/tests/malformed/cases.cpp)
  target_include_directories(fuzz_seeds PRIVATE
    ${PROJECT_SOURCE_DIR}/tests/malformed
    ${PROJECT_SOURCE_DIR}/tests/helpers)
endif()

if(QUILLMARK_FUZZ)
  # libFuzzer's advice: light optimisation, full frames for the reports.
  set(fuzz_flags -O1 -g -fno-omit-frame-pointer
                 -fsanitize=address,undefined -fno-sanitize-recover=all)

  # sources_of(TARGET OUT): TARGET's sources as absolute paths, so that a
  # fuzz build compiles the same list again with its own flags.
  function(sources_of target out)
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    set(paths)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE)
      list(APPEND paths ${source})
    endforeach()
    set(${out} ${paths} PARENT_SCOPE)
  endfunction()

  # The code under test carries coverage for the fuzzer to steer by.
  sources_of(quillmark_files files_sources)
  add_library(quillmark_files_fuzz STATIC ${files_sources})
  target_include_directories(quillmark_files_fuzz PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(quillmark_files_fuzz PRIVATE ${fuzz_flags} -fsanitize=fuzzer-no-link)
  sources_of(quillmark_core core_sources)
  add_library(quillmark_core_fuzz STATIC ${core_sources})
  target_include_directories(quillmark_core_fuzz PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(quillmark_core_fuzz PUBLIC quillmark_files_fuzz)
  target_compile_options(quillmark_core_fuzz PRIVATE ${fuzz_flags} -fsanitize=fuzzer-no-link)

  # The model is checked code, not code under test: no coverage feedback
  # from it, so that the fuzzer steers by the converter's branches alone.
  add_library(fuzz_model STATIC ${CMAKE_CURRENT_LIST_DIR}/model.cpp)
  target_compile_options(fuzz_model PRIVATE ${fuzz_flags})

  add_executable(fuzz_convert ${CMAKE_CURRENT_LIST_DIR}/fuzz_convert.cpp)
  target_compile_options(fuzz_convert PRIVATE ${fuzz_flags} -fsanitize=fuzzer-no-link)
  target_link_options(fuzz_convert PRIVATE ${fuzz_flags} -fsanitize=fuzzer)
  # The model first: the linker keeps the first copy of an inline function
  # that both define (the standard library's templates), so its copy is the
  # one without coverage.
  target_link_libraries(fuzz_convert PRIVATE fuzz_model quillmark_core_fuzz)

  if(QUILLMARK_PXLSHOW)
    sources_of(pxlshow_core pxlshow_sources)
    add_library(pxlshow_core_fuzz STATIC ${pxlshow_sources})
    target_include_directories(pxlshow_core_fuzz PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(pxlshow_core_fuzz PUBLIC PNG::PNG quillmark_files_fuzz)
    target_compile_options(pxlshow_core_fuzz PRIVATE ${fuzz_flags} -fsanitize=fuzzer-no-link)

    add_executable(fuzz_pxlshow ${CMAKE_CURRENT_LIST_DIR}/fuzz_pxlshow.cpp)
    target_compile_options(fuzz_pxlshow PRIVATE ${fuzz_flags} -fsanitize=fuzzer-no-link)
    target_link_options(fuzz_pxlshow PRIVATE ${fuzz_flags} -fsanitize=fuzzer)
    target_link_libraries(fuzz_pxlshow PRIVATE pxlshow_core_fuzz)
  endif()

  # The DVI reader and the resolutions alone: they need only the files'
  # support.
  add_executable(fuzz_dvi ${CMAKE_CURRENT_LIST_DIR}/fuzz_dvi.cpp
    ${PROJECT_SOURCE_DIR}/src/pxlfonts/dvi_fonts.cpp ${PROJECT_SOURCE_DIR}/src/pxlfonts/resolution.cpp)
  target_include_directories(fuzz_dvi PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(fuzz_dvi PRIVATE ${fuzz_flags} -fsanitize=fuzzer-no-link)
  target_link_options(fuzz_dvi PRIVATE ${fuzz_flags} -fsanitize=fuzzer)
  target_link_libraries(fuzz_dvi PRIVATE quillmark_files_fuzz)
endif()
