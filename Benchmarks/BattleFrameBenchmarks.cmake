# A windowed battle frame of the game's program with 100 monsters and 12
# towers at 1280 x 720 (under Xvfb: Mesa's llvmpipe), on a content of its own
# (BattleFrameBenchmarks/: plain boxes for bodies, so the frame measures the
# engine rather than the sample's art): the median frame and its split into game code,
# culling and drawing.
if(TARGET velto-content)
    add_executable(BattleFrameBenchmarks ${CMAKE_CURRENT_LIST_DIR}/BattleFrameBenchmarks.cpp)
    target_link_libraries(BattleFrameBenchmarks PRIVATE velto_player_main velto_game benchmark::benchmark)
    target_compile_definitions(BattleFrameBenchmarks PRIVATE
        VELTO_CONTENT_PROGRAM="$<TARGET_FILE:velto-content>"
        VELTO_FRAME_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}/BattleFrameBenchmarks")
    add_dependencies(BattleFrameBenchmarks velto-content)
    velto_link_memory_routing(BattleFrameBenchmarks)
    velto_apply_warnings(BattleFrameBenchmarks)
endif()
