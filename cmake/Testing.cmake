# lirovanto_add_test(NAME name SOURCES ... LIBS ... [LABELS ...])
#
# One GoogleTest program; its cases are registered with CTest one by one. Label "threads" marks
# the programs that the sanitizer runs must cover (select them with "ctest -L threads").
function(lirovanto_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if("threads" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY LIROVANTO_THREADED_TESTS ${T_NAME})
  endif()
  if(T_LABELS)
    # The discovery script flattens lists, so the labels become one label ("plugin+threads");
    # ctest -L takes a regular expression, and "ctest -L threads" still finds it.
    string(JOIN "+" label ${T_LABELS})
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${label}")
  else()
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${T_TIMEOUT})
  endif()
endfunction()

# Programs labelled "threads" are collected here, so that a sanitizer build can build just them:
# cmake --build build-tsan --target threaded_tests
function(lirovanto_collect_threaded_tests)
  get_property(programs GLOBAL PROPERTY LIROVANTO_THREADED_TESTS)
  add_custom_target(threaded_tests)
  if(programs)
    add_dependencies(threaded_tests ${programs})
  endif()
endfunction()
