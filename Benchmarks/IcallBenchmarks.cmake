# Internal-call benchmarks: get_transform, INTERNAL_set_position,
# GetComponentFastPath, Random.get_value, Time.get_deltaTime, Input.GetKeyInt
# and Internal_Log through a script-side InternalCall cell against the
# direct engine call; a GUI event's type through its native against the GUI
# state's answer; a 20-part web form's body and a 20-line response header
# parsed by the script side against plain std::string loops; a canvas vertex
# stream built by its native against a
# copy of the same bytes; the main-camera search, pixel reads and screen rays
# through their natives against the engine calls.
add_executable(IcallBenchmarks ${CMAKE_CURRENT_LIST_DIR}/IcallBenchmarks.cpp)
target_link_libraries(IcallBenchmarks PRIVATE velto_icalls velto_imgui velto_veltoengine benchmark::benchmark
                      velto_memory_route_labels)
velto_apply_warnings(IcallBenchmarks)
