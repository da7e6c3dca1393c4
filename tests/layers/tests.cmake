# The check that keeps a program folder from climbing out of itself with '..'
# (platform/check_program_includes.py): run on the tree and on copies with planted includes.
add_test(NAME ProgramIncludes.PassTheTreeAndRefuseEachClimbNamingFileAndLine
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/layers/program_includes_test.py
            ${QUILLON_INCLUDE_CHECK} ${CMAKE_SOURCE_DIR} ${QUILLON_PROGRAM_FOLDERS})
set_tests_properties(ProgramIncludes.PassTheTreeAndRefuseEachClimbNamingFileAndLine PROPERTIES
    LABELS core TIMEOUT 60)
