# Test sources are listed by name, so that a renamed file stops the configure
# step; this stops it too for a test source that no target lists, which
# would otherwise never build nor run.  Included last, once every target is
# defined.
function(collect_sources dir out)
  set(sources)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(target_sources ${target} SOURCES)
    get_target_property(target_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS target_sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${target_dir} NORMALIZE)
      list(APPEND sources ${source})
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    collect_sources(${subdir} sub_sources)
    list(APPEND sources ${sub_sources})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

collect_sources(${PROJECT_SOURCE_DIR} built_sources)
file(GLOB_RECURSE test_sources RELATIVE ${PROJECT_SOURCE_DIR}
  ${PROJECT_SOURCE_DIR}/src/*_test.cpp ${PROJECT_SOURCE_DIR}/tests/*_test.cpp)
if(NOT QUILLMARK_PXLSHOW)
  list(FILTER test_sources EXCLUDE REGEX "^(src|tests)/pxlshow/")
endif()
foreach(source IN LISTS test_sources)
  if(NOT ${PROJECT_SOURCE_DIR}/${source} IN_LIST built_sources)
    message(FATAL_ERROR "${source} is in no test target: add it to the list of its test "
      "(unit tests: unit_tests in tests/CMakeLists.txt, or pxlshow_tests in src/pxlshow/CMakeLists.txt).")
  endif()
endforeach()
