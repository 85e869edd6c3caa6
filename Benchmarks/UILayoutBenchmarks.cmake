# The UI layout: a grid group's rebuild of 500 children against a plain loop
# setting the same edge insets, and a scroll view's late update springing
# back against a bare smooth-damp step, on the UI test world.
if(TARGET velto_ui_testworld)
    add_executable(UILayoutBenchmarks ${CMAKE_CURRENT_LIST_DIR}/UILayoutBenchmarks.cpp
        $<TARGET_OBJECTS:velto_ui_testworld> ${VELTO_SCRIPT_TEST_WORLD})
    target_link_libraries(UILayoutBenchmarks PRIVATE velto_ui velto_canvas velto_icalls velto_veltoengine
        velto_platform velto_testsupport GTest::gtest benchmark::benchmark velto_memory_route_labels)
    velto_apply_warnings(UILayoutBenchmarks)
endif()
