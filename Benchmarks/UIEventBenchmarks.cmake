# The UI event system: a frame's raycast, sort and enter/exit over 500
# graphics on an overlay canvas against a plain loop testing the same
# rectangles, on the UI test world.
if(TARGET velto_ui_testworld)
    add_executable(UIEventBenchmarks ${CMAKE_CURRENT_LIST_DIR}/UIEventBenchmarks.cpp
        $<TARGET_OBJECTS:velto_ui_testworld> ${VELTO_SCRIPT_TEST_WORLD})
    target_link_libraries(UIEventBenchmarks PRIVATE velto_ui velto_canvas velto_icalls velto_veltoengine
        velto_platform velto_testsupport GTest::gtest benchmark::benchmark velto_memory_route_labels)
    velto_apply_warnings(UIEventBenchmarks)
endif()
