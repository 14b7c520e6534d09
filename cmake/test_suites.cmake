# Run by ctest (through a test include file that vtr_test_suites writes) when the binary is newer than its list:
# asks the GoogleTest binary for its tests and writes one ctest entry per test suite into LIST_FILE.
#
# In: BINARY, LIST_FILE, PREFIX (the entries' names start "PREFIX."), WORKING_DIRECTORY, PROPERTIES (the
# entries' properties as one string of set_tests_properties arguments) and EACH_TEST (an entry per test
# instead, "PREFIX.<suite>.<test>").
execute_process(COMMAND "${BINARY}" --gtest_list_tests
    WORKING_DIRECTORY "${WORKING_DIRECTORY}"
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${BINARY} could not list its tests (${result}):\n${errors}")
endif()

# A suite's line has no indent and ends with "." (a typed suite's line carries a comment after it); the
# test lines below it are indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
set(suite "")
foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
        set(suite "${CMAKE_MATCH_1}")
        if(suite MATCHES "^DISABLED_")
            set(suite "")
            continue()
        endif()
        if(EACH_TEST)
            continue()
        endif()
        set(name "${PREFIX}.${suite}")
        set(filter "${suite}.*")
    elseif(EACH_TEST AND NOT suite STREQUAL "" AND line MATCHES "^  ([^ #]+)")
        set(test "${CMAKE_MATCH_1}")
        if(test MATCHES "^DISABLED_")
            continue()
        endif()
        set(name "${PREFIX}.${suite}.${test}")
        set(filter "${suite}.${test}")
    else()
        continue()
    endif()
    string(APPEND content
        "add_test([==[${name}]==] [==[${BINARY}]==] [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==] "
        "${PROPERTIES})\n")
endforeach()
file(WRITE "${LIST_FILE}" "${content}")
