# A 20-wave stage played headless by the bot in the game's program, on the
# sample's content with its first scene replaced by a 20-wave battle on the
# same field (StageBenchmarks/level0.json, written by
# `Data/Tools/make_sample.py --bench-stage`), timed from the battle's first
# tick to its end screen.
if(TARGET velto-content)
    add_executable(StageBenchmarks ${CMAKE_CURRENT_LIST_DIR}/StageBenchmarks.cpp
        ${PROJECT_SOURCE_DIR}/Scripts/Game/RunReport.cpp ${PROJECT_SOURCE_DIR}/Scripts/Game/StageStart.cpp)
    target_link_libraries(StageBenchmarks PRIVATE velto_player_main velto_game benchmark::benchmark)
    target_compile_definitions(StageBenchmarks PRIVATE
        VELTO_CONTENT_PROGRAM="$<TARGET_FILE:velto-content>"
        VELTO_SAMPLE_SOURCE_DIR="${PROJECT_SOURCE_DIR}/Data"
        VELTO_STAGE_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}/StageBenchmarks")
    add_dependencies(StageBenchmarks velto-content)
    velto_link_memory_routing(StageBenchmarks)
    velto_apply_warnings(StageBenchmarks)
endif()
