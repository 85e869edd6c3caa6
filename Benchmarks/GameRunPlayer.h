#pragma once
// What the benchmarks that play the game's program in their own process
// share: the player started with an argument list, the simulated device's
// screen for a windowed run, and the median of the timed frames.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Classes/PlayerMain.h"
#include "Platform/kit/Device.h"

// Runs the player with the words as its command line (the program's name
// first); its exit status.
inline int RunPlayerWithArguments(std::vector<std::string> words)
{
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return RunPlayer(static_cast<int>(words.size()), argv.data());
}

// The simulated device draws width x height pixels at scale 1.
inline void UseDeviceScreen(double width, double height)
{
    kit::DeviceProfile device = kit::CurrentDevice();
    device.screenWidth = width;
    device.screenHeight = height;
    device.screenScale = 1.0;
    kit::SetCurrentDevice(device);
}

// The median (0 for none).
inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

// Builds the case's content (prepare, which leaves its scratch folder in
// root) and enters the bundle folder there, the working folder the player
// expects: the bundle's path, or "" once the case is skipped with the reason.
inline std::string EnterGameRunBundle(benchmark::State& state, bool (*prepare)(), const std::string& root,
                                      const char* notBuilt)
{
    if (!prepare())
    {
        state.SkipWithError(notBuilt);
        return std::string();
    }
    const std::string bundle = (std::filesystem::path(root) / "bundle").string();
    if (chdir(bundle.c_str()) != 0)
    {
        state.SkipWithError("the bundle folder is missing");
        return std::string();
    }
    return bundle;
}
