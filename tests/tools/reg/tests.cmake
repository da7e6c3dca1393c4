# quillon-reg, the registry editor, run as users run it.
quillon_add_test(quillon_reg_test
    SOURCES
        platform/linux/registry/store_fixture.cpp
        tools/reg/quillon_reg_test.cpp
    LIBS quillon_linux)
target_compile_definitions(quillon_reg_test PRIVATE QUILLON_REG_PATH="$<TARGET_FILE:quillon-reg>")
add_dependencies(quillon_reg_test quillon-reg)
