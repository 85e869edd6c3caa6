# The immediate-mode GUI's script side on the script-component world: a
# layout-then-repaint pass of 200 automatically laid-out buttons in nested
# rows against the same buttons at fixed rects, and the text-field editor's
# caret walked over 10,000 UTF-16 units by word against by character.
add_executable(IMGUIScriptBenchmarks ${CMAKE_CURRENT_LIST_DIR}/IMGUIScriptBenchmarks.cpp ${VELTO_SCRIPT_TEST_WORLD})
target_link_libraries(IMGUIScriptBenchmarks PRIVATE velto_imgui velto_icalls velto_veltoengine GTest::gtest
    benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(IMGUIScriptBenchmarks)
