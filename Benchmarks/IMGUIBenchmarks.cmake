# Immediate-mode GUI: a repaint of 100 labels through the dispatcher, the clip
# stack and style drawing against drawing the same 100 text meshes directly,
# both into one counting canvas.
add_executable(IMGUIBenchmarks ${CMAKE_CURRENT_LIST_DIR}/IMGUIBenchmarks.cpp ${VELTO_TEST_WORLD_OBJECTS})
target_link_libraries(IMGUIBenchmarks PRIVATE velto_imgui benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(IMGUIBenchmarks)
