# The UI library: the layout query over 100 sibling rectangles against a
# plain loop reading the same values from the same components, and a frame of
# 200 dirty graphics rebuilt through the queue against direct vertex-helper
# fills, on the UI test world.
if(TARGET velto_ui_testworld)
    add_executable(UIBenchmarks ${CMAKE_CURRENT_LIST_DIR}/UIBenchmarks.cpp
        $<TARGET_OBJECTS:velto_ui_testworld> ${VELTO_SCRIPT_TEST_WORLD})
    target_link_libraries(UIBenchmarks PRIVATE velto_ui velto_canvas velto_icalls velto_veltoengine velto_platform
        velto_testsupport GTest::gtest benchmark::benchmark velto_memory_route_labels)
    velto_apply_warnings(UIBenchmarks)
endif()
