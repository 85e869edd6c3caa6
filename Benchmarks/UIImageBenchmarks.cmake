# The image's nine-slice, tiled (400 tiles) and full-circle filled mesh
# builds against a plain four-vertex quad fill, and an outline over a
# 200-quad mesh against copying its vertices, on the UI test world.
if(TARGET velto_ui_testworld)
    add_executable(UIImageBenchmarks ${CMAKE_CURRENT_LIST_DIR}/UIImageBenchmarks.cpp
        $<TARGET_OBJECTS:velto_ui_testworld> ${VELTO_SCRIPT_TEST_WORLD})
    target_link_libraries(UIImageBenchmarks PRIVATE velto_ui velto_canvas velto_renderers velto_icalls
        velto_veltoengine velto_platform velto_testsupport GTest::gtest benchmark::benchmark velto_memory_route_labels)
    velto_apply_warnings(UIImageBenchmarks)
endif()
