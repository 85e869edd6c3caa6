# UI text and input field: a text's mesh rebuild of 1,000 characters against
# the generator's layout alone, and 100 typed characters through the field's
# key handling against appending them to a string, on the UI test world with
# DejaVu Sans Mono.
if(TARGET velto_ui_testworld)
    add_executable(UITextBenchmarks ${CMAKE_CURRENT_LIST_DIR}/UITextBenchmarks.cpp
        ${PROJECT_SOURCE_DIR}/Scripts/UI/Tests/UITextTestSupport.cpp
        $<TARGET_OBJECTS:velto_ui_testworld> ${VELTO_SCRIPT_TEST_WORLD})
    target_link_libraries(UITextBenchmarks PRIVATE velto_ui velto_canvas velto_textrendering velto_icalls
        velto_veltoengine velto_platform velto_testsupport GTest::gtest benchmark::benchmark
        velto_memory_route_labels)
    velto_apply_warnings(UITextBenchmarks)
endif()
