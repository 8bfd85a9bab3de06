# lirovanto_add_test(NAME name SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s] [RESOURCE_LOCK name])
#
# One GoogleTest program; its cases are registered with CTest one by one. Label "threads" marks
# the programs that the sanitizer runs must cover (select them with "ctest -L threads").
# Programs that name the same RESOURCE_LOCK never run at the same time under "ctest -j" (the
# ones that play in real time through a sound server of their own share "sound_server").
function(lirovanto_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if("threads" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY LIROVANTO_THREADED_TESTS ${T_NAME})
  endif()
  set(properties TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    # The discovery script flattens lists, so the labels become one label ("plugin+threads");
    # ctest -L takes a regular expression, and "ctest -L threads" still finds it.
    string(JOIN "+" label ${T_LABELS})
    list(APPEND properties LABELS "${label}")
  endif()
  if(T_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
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
