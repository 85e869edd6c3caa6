# Progress: a scrambled SaveManager int read against a plain preference int
# read, and Pack/Unpack of a 32 KB progress JSON against raw libbz2, on the
# game's test world with a preference file in a temporary folder.
find_package(BZip2 REQUIRED)
add_executable(ProgressBenchmarks ${CMAKE_CURRENT_LIST_DIR}/ProgressBenchmarks.cpp
    ${PROJECT_SOURCE_DIR}/Scripts/Game/Tests/GameTestWorld.cpp
    ${VELTO_SCRIPT_WORLD_SUPPORT_SOURCES})
target_link_libraries(ProgressBenchmarks PRIVATE velto_game velto_icalls velto_veltoengine velto_platform GTest::gtest
    benchmark::benchmark velto_memory_route_labels BZip2::BZip2)
velto_apply_warnings(ProgressBenchmarks)
