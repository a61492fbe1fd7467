# Run by ctest through the file that quorin_add_test_suites writes (QUORIN_TEST_REGISTRATION):
# lists the suites of one test program and adds a test for each. Expects QUORIN_TEST_PROGRAM,
# QUORIN_TEST_PREFIX, QUORIN_TEST_CACHE, QUORIN_TEST_DIR and QUORIN_TEST_ONE_PER_TEST (suites
# registered a test at a time).

if(NOT EXISTS "${QUORIN_TEST_PROGRAM}")
    add_test("${QUORIN_TEST_PREFIX}.NOT_BUILT" "${QUORIN_TEST_PREFIX}_NOT_BUILT")
    return()
endif()

# The list is made again when the program, its registration or this script changed.
if(NOT EXISTS "${QUORIN_TEST_CACHE}" OR "${QUORIN_TEST_PROGRAM}" IS_NEWER_THAN "${QUORIN_TEST_CACHE}"
   OR "${QUORIN_TEST_REGISTRATION}" IS_NEWER_THAN "${QUORIN_TEST_CACHE}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${QUORIN_TEST_CACHE}")
    execute_process(COMMAND "${QUORIN_TEST_PROGRAM}" --gtest_list_tests
                    WORKING_DIRECTORY "${QUORIN_TEST_DIR}"
                    OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 120)
    if(NOT status EQUAL 0)
        # A program that cannot even list its tests fails as a test of its own, visibly.
        add_test("${QUORIN_TEST_PREFIX}.LIST_FAILED" "${QUORIN_TEST_PROGRAM}" --gtest_list_tests)
        return()
    endif()
    set(suites "")
    set(suite "")
    string(REPLACE "\n" ";" lines "${listing}")
    foreach(line IN LISTS lines)
        # Suite lines start in the first column and end with a dot (a typed suite adds
        # "  # TypeParam = ..." after it); test lines are indented (a parameterised test adds
        # "  # GetParam() = ...").
        if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
            set(suite "${CMAKE_MATCH_1}")
            if(NOT suite IN_LIST QUORIN_TEST_ONE_PER_TEST)
                list(APPEND suites "${suite}.*")
            endif()
        elseif(line MATCHES "^  ([^ ]+)" AND suite IN_LIST QUORIN_TEST_ONE_PER_TEST)
            list(APPEND suites "${suite}.${CMAKE_MATCH_1}")
        endif()
    endforeach()
    file(WRITE "${QUORIN_TEST_CACHE}" "${suites}")
endif()

file(READ "${QUORIN_TEST_CACHE}" suites)
foreach(filter IN LISTS suites)
    string(REGEX REPLACE "\\.\\*$" "" name "${QUORIN_TEST_PREFIX}.${filter}")
    add_test("${name}" "${QUORIN_TEST_PROGRAM}" "--gtest_filter=${filter}")
    set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${QUORIN_TEST_DIR}")
endforeach()
