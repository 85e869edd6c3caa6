#pragma once
// The scratch folder a benchmark that runs the game's program in its own
// process works in: made under /tmp, it is also the run's home (HOME, the XDG
// folders and the engine's library and caches folders point into it), so a
// run never touches the user's own preferences. The content builder builds
// the bundle there and seeds its preferences.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

// Makes the folder (template like "/tmp/velto_x_XXXXXX") and its home and
// points the run's environment into it; false with the reason printed.
inline bool MakeGameRunScratch(const char* program, const char* pattern, std::filesystem::path& root)
{
    std::string scratch = pattern;
    if (mkdtemp(scratch.data()) == nullptr)
    {
        std::fprintf(stderr, "%s: no scratch folder\n", program);
        return false;
    }
    root = scratch;
    const std::filesystem::path home = root / "home";
    std::error_code error;
    std::filesystem::create_directories(home, error);
    if (error)
    {
        std::fprintf(stderr, "%s: no home folder: %s\n", program, error.message().c_str());
        return false;
    }
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("VELTO_LIBRARY_PATH", (home / "library").c_str(), 1);
    setenv("VELTO_CACHES_PATH", (home / "caches").c_str(), 1);
    return true;
}

// Builds <root>/bundle from the sources and seeds the run's preferences with
// the seed options given ("" for the bot's run); false with the failed
// command printed.
inline bool BuildAndSeedGameRun(const char* program, const std::string& contentProgram,
                                const std::filesystem::path& root, const std::filesystem::path& sources,
                                const std::string& seedOptions)
{
    const std::string data = " --data " + sources.string();
    for (const std::string& command :
         {contentProgram + " build " + (root / "bundle" / "Data").string() + data + " > /dev/null",
          contentProgram + " seed " + (root / "home" / "library" / "Preferences").string() + data + seedOptions +
              " > /dev/null"})
    {
        if (std::system(command.c_str()) != 0)
        {
            std::fprintf(stderr, "%s: failed: %s\n", program, command.c_str());
            return false;
        }
    }
    return true;
}
