# How long a test may run, and how many tests run at once.
#
# A time limit is there to name a test that hangs, not to fail a slow
# machine: each stands a few times above the test's slowest honest run on
# two processors in a plain Debug build, and a build whose code runs slower
# multiplies all of them by its factor, from this table.
#
# Tests run as many at a time as there are processors to run them: `nproc`
# counts them at configure time (within the CPU affinity cmake runs under,
# as `taskset` sets it), and the test presets hand ctest a resource file
# with that many processor slots, one of which every test takes.

if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=(address|thread)")
    set(time_factor 4)   # a sanitized process, its start and its exit
elseif(ARK_COVERAGE)
    set(time_factor 2)   # gcov's counters, written as each process ends
else()
    set(time_factor 1)
endif()
set(ARK_TEST_TIME_FACTOR ${time_factor} CACHE STRING
    "How many times a plain Debug build's time limits this build's tests may take")

# The limit for a test of the given seconds in a plain Debug build.
function(ark_time_limit variable seconds)
    math(EXPR limit "${seconds} * ${ARK_TEST_TIME_FACTOR}")
    set(${variable} ${limit} PARENT_SCOPE)
endfunction()

# Every test that sets no limit of its own; the longer ones set theirs
# (tests/CMakeLists.txt).
ark_time_limit(DART_TESTING_TIMEOUT 60)

# The properties every test carries: its processor slot.
set(ARK_TEST_PROPERTIES RESOURCE_GROUPS cpus:1)

# Gives each test added so far in the calling directory its processor slot.
function(ark_test_slots)
    get_property(tests DIRECTORY PROPERTY TESTS)
    if(tests)
        set_tests_properties(${tests} PROPERTIES ${ARK_TEST_PROPERTIES})
    endif()
endfunction()

execute_process(COMMAND nproc OUTPUT_VARIABLE processors OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE nproc_status ERROR_QUIET)
if(NOT nproc_status EQUAL 0 OR NOT processors MATCHES "^[1-9][0-9]*$")
    cmake_host_system_information(RESULT processors QUERY NUMBER_OF_LOGICAL_CORES)
endif()
file(WRITE ${PROJECT_BINARY_DIR}/test-processors.json
     "{\"version\": {\"major\": 1, \"minor\": 0},\n"
     " \"local\": [{\"cpus\": [{\"id\": \"all\", \"slots\": ${processors}}]}]}\n")
