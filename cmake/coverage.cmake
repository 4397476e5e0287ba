# Coverage of the product's sources by the test suite, for people to read:
# no threshold, no gate. The coverage preset builds everything with gcov's
# counters (atomic, since the scan runs in threads); after the suite,
# `coverage_report` prints the line and the branch coverage of each file of
# the programs and of ark_inspect, with the lines not reached, and
# `coverage_reset` clears the counts of earlier runs.
find_program(GCOVR gcovr REQUIRED)
# Tests that need the counters' own exit work to succeed, at limits where
# it cannot, know of the counters by this.
add_compile_definitions(ARK_COVERAGE)
set(coverage_data ${PROJECT_BINARY_DIR}/coverage.json)
set(product_files
    --filter ${PROJECT_SOURCE_DIR}/common/
    --filter ${PROJECT_SOURCE_DIR}/budget/
    --filter ${PROJECT_SOURCE_DIR}/portfolio/
    --filter ${PROJECT_SOURCE_DIR}/inspect/)
# Branches that only an exception takes are counted apart: nearly every
# call can throw std::bad_alloc, and the report of such edges would drown
# the branches that the code itself makes.
add_custom_target(coverage_report
    COMMAND ${GCOVR} --root ${PROJECT_SOURCE_DIR} --object-directory ${PROJECT_BINARY_DIR} ${product_files}
            --exclude-throw-branches --json ${coverage_data}
    COMMAND ${GCOVR} --add-tracefile ${coverage_data} --root ${PROJECT_SOURCE_DIR}
    COMMAND ${GCOVR} --add-tracefile ${coverage_data} --root ${PROJECT_SOURCE_DIR} --branches
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    VERBATIM)
add_custom_target(coverage_reset
    COMMAND find ${PROJECT_BINARY_DIR} -name "*.gcda" -delete
    VERBATIM)
