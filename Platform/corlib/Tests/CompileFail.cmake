# Compile-fail tests: each target must not build, and the build output must show
# the refusal meant for it (so an unrelated error does not pass).
function(velto_compile_fail_test name source expected)
    add_library(${name} OBJECT EXCLUDE_FROM_ALL ${source})
    target_link_libraries(${name} PRIVATE velto_ambrel)
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${name})
    set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION "${expected}")
endfunction()

velto_compile_fail_test(corlib_delegate_capture_refused
    ${CMAKE_CURRENT_LIST_DIR}/CompileFail/DelegateCapturesStdString.cpp
    "a delegate's lambda may capture only what the collector can follow")
