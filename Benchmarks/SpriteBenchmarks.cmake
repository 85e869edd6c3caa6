# Sprites: DrawSpriteRenderNodes of 500 four-vertex sprites merged into
# dynamic batches against the same sprites drawn one by one on the recording
# device; sliced generation of 1,000 sprites against a memcpy of the bytes it
# writes.
add_executable(SpriteBenchmarks ${CMAKE_CURRENT_LIST_DIR}/SpriteBenchmarks.cpp
    ${VELTO_TEST_WORLD_OBJECTS}
    ${VELTO_TEST_WORLD_GAMEOBJECTS}
    ${VELTO_TEST_WORLD_TRANSFORMS})
target_link_libraries(SpriteBenchmarks PRIVATE velto_renderers benchmark::benchmark GTest::gtest
    velto_memory_route_labels)
velto_apply_warnings(SpriteBenchmarks)
