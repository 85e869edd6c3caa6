# Progress: a scrambled SaveManager int read against a plain preference int
# read, and Pack/Unpack of a 32 KB progress JSON against raw libbz2, on the
# game's test world with a preference file in a temporary folder.
find_package(BZip2 REQUIRED)
add_executable(ProgressBenchmarks ${CMAKE_CURRENT_LIST_DIR}/ProgressBenchmarks.cpp
    $<TARGET_OBJECTS:velto_game_testworld> ${VELTO_SCRIPT_TEST_WORLD})
target_link_libraries(ProgressBenchmarks PRIVATE velto_game velto_icalls velto_veltoengine velto_platform GTest::gtest
    benchmark::benchmark velto_memory_route_labels BZip2::BZip2)
velto_apply_warnings(ProgressBenchmarks)
