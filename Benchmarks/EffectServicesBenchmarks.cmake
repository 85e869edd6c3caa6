# The effect services' per-frame plays (FxManager::PlayAt, SoundPlayer::Play)
# against plain loops, with the collected bytes allocated per frame.
add_executable(EffectServicesBenchmarks ${CMAKE_CURRENT_LIST_DIR}/EffectServicesBenchmarks.cpp)
target_link_libraries(EffectServicesBenchmarks PRIVATE velto_game velto_veltoengine velto_ambrel
    velto_core benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(EffectServicesBenchmarks)
