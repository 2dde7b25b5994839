# One library per engine subsystem, built from every source file under its folder and linked
# only to the subsystems it builds on.
function(qvl_engine_library name folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/engine/${folder}/*.cpp)
  # A sub-folder that is a library of its own (QVL_OWN_LIBRARY_FOLDERS) stays out of its parent's.
  foreach(own ${QVL_OWN_LIBRARY_FOLDERS})
    if(NOT own STREQUAL folder)
      list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/engine/${own}/")
    endif()
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/engine)
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# One test executable per subsystem folder of tests/, each test case its own ctest entry, all
# after the fixture step that makes the media files.
function(qvl_test_suite subsystem)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${subsystem}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target qvl_${subsystem}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE qvl_test_support ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE QVL_FIXTURE_DIR="${QVL_FIXTURE_DIR}"
                                               QVL_REALDATA_DIR="${QVL_REALDATA_DIR}")
  # QVL_TEST_PROPERTIES, when set by the caller, adds ctest properties (labels, timeouts).
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES FIXTURES_REQUIRED media_fixtures ${QVL_TEST_PROPERTIES})
endfunction()

# One benchmark executable per subsystem folder of bench/.
function(qvl_bench_suite subsystem)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${subsystem}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(qvl_${subsystem}_bench ${sources})
  target_link_libraries(qvl_${subsystem}_bench PRIVATE ${ARGN} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# One fuzz target per source file in fuzz/<subsystem>/. With QVL_FUZZ it is a libFuzzer
# executable; in the test build it runs its kept inputs (fuzz/corpus/<name>/) as a regression test.
function(qvl_fuzz_targets subsystem)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${subsystem}/*.cpp)
  foreach(source ${sources})
    get_filename_component(stem ${source} NAME_WE)
    if(QVL_FUZZ)
      add_executable(fuzz_${stem} ${source})
      target_link_options(fuzz_${stem} PRIVATE -fsanitize=fuzzer)
    else()
      add_executable(fuzz_${stem} ${source} ${CMAKE_CURRENT_SOURCE_DIR}/replay_main.cpp)
      add_test(NAME fuzz_replay_${stem}
               COMMAND fuzz_${stem} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${stem})
    endif()
    target_link_libraries(fuzz_${stem} PRIVATE ${ARGN})
  endforeach()
endfunction()
