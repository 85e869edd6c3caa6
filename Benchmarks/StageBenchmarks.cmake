# A 20-wave stage played headless by the bot in the game's program, on a
# content source of its own (StageBenchmarks/: the sample's assets with a
# 20-wave battle scene), timed from the battle's first tick to its end screen.
if(TARGET velto-content)
    add_executable(StageBenchmarks ${CMAKE_CURRENT_LIST_DIR}/StageBenchmarks.cpp
        ${PROJECT_SOURCE_DIR}/Scripts/Game/RunReport.cpp ${PROJECT_SOURCE_DIR}/Scripts/Game/StageStart.cpp)
    target_link_libraries(StageBenchmarks PRIVATE velto_player_main velto_game benchmark::benchmark)
    target_compile_definitions(StageBenchmarks PRIVATE
        VELTO_CONTENT_PROGRAM="$<TARGET_FILE:velto-content>"
        VELTO_STAGE_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}/StageBenchmarks")
    add_dependencies(StageBenchmarks velto-content)
    velto_link_memory_routing(StageBenchmarks)
    velto_apply_warnings(StageBenchmarks)
endif()
