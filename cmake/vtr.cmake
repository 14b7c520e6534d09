# Build settings shared by every target of the project.

# Warnings as errors on our own code.
function(vtr_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
    target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()

# Sources of a deliverable: every .cpp (and .S) below the given folders, so that a new unit needs no list edit.
function(vtr_collect_sources out)
    set(result)
    foreach(dir IN LISTS ARGN)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
            ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.S)
        list(APPEND result ${found})
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# A test folder becomes one test binary: every .cpp in the folder, linked with the given libraries.
# SERIAL tests (end to end, with real windows and child processes) are an entry each, each holding one of the
# three end-to-end slots of the test presets' resource file (tests/end_to_end_slots.json) and two of ctest's
# processors (the program it drives, and the test with its X server), so that load from the other tests
# cannot starve them; they start first, beside the other tests, as the run's longest.
function(vtr_test name)
    cmake_parse_arguments(ARG "SERIAL" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    # Each test process works in a temporary folder of its own (tests/support/private_temp_environment.cpp).
    add_executable(${name} ${sources} ${PROJECT_SOURCE_DIR}/tests/support/private_temp_environment.cpp)
    # A binary that links the runtime wires it before its first test (tests/support/wired_runtime_environment.cpp).
    if("vtrrt_core" IN_LIST ARG_LIBS)
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/wired_runtime_environment.cpp)
    endif()
    vtr_defaults(${name})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
        VTR_SHARED_RUNTIME ON)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    # Every test binary carries the one list of leak suppressions (tests/support/lsan.supp), and hands the
    # same file to the programs it starts.
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} vtr_leak_suppressions vtr_testing_hooks
        GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
        VTR_BIN_DIR="${VTR_BIN_DIR}" VTR_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
        VTR_LSAN_SUPPRESSIONS_FILE="${PROJECT_SOURCE_DIR}/tests/support/lsan.supp")
    set(properties ENVIRONMENT SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy)
    if(ARG_SERIAL)
        list(APPEND properties RESOURCE_GROUPS end_to_end:1 PROCESSORS 2 COST 1000)
        vtr_test_suites(${name} EACH_TEST PROPERTIES ${properties})
    else()
        vtr_test_suites(${name} PROPERTIES ${properties})
    endif()
endfunction()

# Registers one ctest entry per test suite of a GoogleTest binary, named "<binary>.<suite>", which runs the
# suite's tests in one process (gtest's filter). Starting a sanitized process for every single test cost more
# than most tests do; a suite keeps a run parallel and names the failing test in its output all the same.
# The suites are listed when ctest runs, from the binary as built (cmake/test_suites.cmake). With EACH_TEST,
# every test is an entry of its own, "<binary>.<suite>.<test>", for tests long enough that a process each
# costs nothing beside them. PROPERTIES are the entries' ctest properties, each name followed by its values.
function(vtr_test_suites target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "EACH_TEST" "" "PROPERTIES")
    # A property's values run to the next property's name; several values (ENVIRONMENT's variables) make
    # one list.
    set(names ENVIRONMENT RESOURCE_LOCK RESOURCE_GROUPS PROCESSORS COST TIMEOUT LABELS RUN_SERIAL)
    set(properties "")
    set(values "")
    foreach(item IN LISTS ARG_PROPERTIES ITEMS "<end>")
        if(item IN_LIST names OR item STREQUAL "<end>")
            if(NOT values STREQUAL "")
                string(APPEND properties " [==[${values}]==]")
            endif()
            if(item IN_LIST names)
                string(APPEND properties " ${item}")
            endif()
            set(values "")
        else()
            list(APPEND values "${item}")
        endif()
    endforeach()
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
    file(GENERATE OUTPUT ${include_file} CONTENT
"set(BINARY [===[$<TARGET_FILE:${target}>]===])
set(LIST_FILE [===[${list_file}]===])
if(EXISTS \"\${BINARY}\")
    if(NOT EXISTS \"\${LIST_FILE}\" OR \"\${BINARY}\" IS_NEWER_THAN \"\${LIST_FILE}\" OR
       \"\${CMAKE_CURRENT_LIST_FILE}\" IS_NEWER_THAN \"\${LIST_FILE}\")
        set(PREFIX [===[${target}]===])
        set(WORKING_DIRECTORY [===[${CMAKE_CURRENT_BINARY_DIR}]===])
        set(PROPERTIES [===[${properties}]===])
        set(EACH_TEST ${ARG_EACH_TEST})
        include([===[${PROJECT_SOURCE_DIR}/cmake/test_suites.cmake]===])
    endif()
    include(\"\${LIST_FILE}\")
else()
    add_test([===[${target}_NOT_BUILT]===] [===[${target}_NOT_BUILT]===])
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# Adds every subfolder of the current one that has its own CMakeLists.txt, but those named after EXCLUDE
# (added elsewhere).
function(vtr_add_subfolders)
    cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    list(SORT lists)
    foreach(list IN LISTS lists)
        get_filename_component(dir ${list} DIRECTORY)
        file(RELATIVE_PATH relative ${CMAKE_CURRENT_SOURCE_DIR} ${dir})
        if(NOT relative IN_LIST ARG_EXCLUDE)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()

# Writes the lazy import stub of a shared library target into `output` (cmake/import_stub.cmake): one
# trampoline per function the library exports, bound on the first call.
function(vtr_import_stub output library)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:${library}> -DOUTPUT=${output}
            -P ${PROJECT_SOURCE_DIR}/cmake/import_stub.cmake
        DEPENDS ${library} ${PROJECT_SOURCE_DIR}/cmake/import_stub.cmake
        COMMENT "Writing the lazy import stub of ${library}"
        VERBATIM)
endfunction()
