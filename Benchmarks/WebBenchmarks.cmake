# Web benchmarks: 64 MB and 10 MiB downloads through the engine's web request
# against bare libcurl transfers into memory, and 100 small requests on the web
# queue at once against one after another, all from the loopback server.
add_executable(WebBenchmarks ${CMAKE_CURRENT_LIST_DIR}/WebBenchmarks.cpp)
find_package(PkgConfig REQUIRED)
pkg_check_modules(WEB_BENCH_CURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(WebBenchmarks PRIVATE velto_web velto_kit_web_loopback PkgConfig::WEB_BENCH_CURL
    benchmark::benchmark velto_memory_route_labels)
velto_apply_warnings(WebBenchmarks)
