# Registers a GoogleTest program with ctest as one test per test suite rather than one per test.
# Starting a sanitized test program costs about a second, so a process per test made the test
# run mostly start-up; every suite runs in one process, and a failure still names its suite
# (the program's own output names the test).
#
# A suite named after ONE_PER_TEST is registered a test at a time instead: its tests are long
# enough that running them side by side matters more than their start-up.
#
# The suites are listed when ctest runs, as gtest_discover_tests does in PRE_TEST mode, and the
# list is kept beside the program until the program is rebuilt.

set(_QUORIN_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/QuorinListSuites.cmake")

function(quorin_add_test_suites target prefix)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "ONE_PER_TEST")
    set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    set(cache_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_list.txt")
    file(GENERATE OUTPUT "${ctest_file}" CONTENT
"# ctest reads this without a project: the policies of the build hold while it runs.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)
set(QUORIN_TEST_PROGRAM \"$<TARGET_FILE:${target}>\")
set(QUORIN_TEST_PREFIX \"${prefix}\")
set(QUORIN_TEST_CACHE \"${cache_file}\")
set(QUORIN_TEST_DIR \"${CMAKE_CURRENT_BINARY_DIR}\")
set(QUORIN_TEST_REGISTRATION \"${ctest_file}\")
set(QUORIN_TEST_ONE_PER_TEST \"${arg_ONE_PER_TEST}\")
include(\"${_QUORIN_SUITES_SCRIPT}\")
cmake_policy(POP)
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${ctest_file}")
endfunction()
