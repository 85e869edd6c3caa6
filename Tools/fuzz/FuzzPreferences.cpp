// The preferences file as the player finds it at start-up: the input is the
// file's bytes. A file that does not read is damaged: it must be kept aside
// byte for byte and the store must start empty; entries that are not
// well-formed pairs are dropped alone. One that reads must save and
// read back to the same values, so that nothing a file can hold makes the
// store write a file the next start finds damaged.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

#include "Platform/kit/UserDefaults.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
std::string s_Folder;

const std::string& FuzzPreferenceFolder()
{
    if (s_Folder.empty())
    {
        s_Folder = FuzzMakeProcessFolder("prefs");
        if (s_Folder.empty())
            std::abort();
    }
    return s_Folder;
}

std::string FuzzReadWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

bool FuzzSameValue(const kit::PreferenceValue& a, const kit::PreferenceValue& b)
{
    return a.typeCode == b.typeCode && a.integer == b.integer && a.real == b.real && a.text == b.text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = FuzzPreferenceFolder() + "/preferences.json";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::remove((path + ".damaged").c_str());
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << bytes;
    }
    kit::UserDefaults defaults;
    defaults.SetScheduler([](double, std::function<void()>) {});
    const kit::UserDefaults::LoadResult result = defaults.Open(path);
    if (result == kit::UserDefaults::LoadResult::Damaged)
    {
        struct stat gone;
        if (!defaults.Keys().empty() || ::stat(path.c_str(), &gone) == 0 || FuzzReadWhole(path + ".damaged") != bytes)
            std::abort();
        return 0;
    }
    // Bad entries are dropped alone (or those around a place where the file broke off, or
    // all but the last of a repeated key), and the file is kept aside as it was.
    if (result == kit::UserDefaults::LoadResult::Repaired &&
        ((defaults.DroppedKeys().empty() && defaults.FirstBreak() == std::string::npos &&
          defaults.RepeatedKeys().empty()) ||
         FuzzReadWhole(path + ".damaged") != bytes))
        std::abort();
    if ((result != kit::UserDefaults::LoadResult::Loaded && result != kit::UserDefaults::LoadResult::Repaired) ||
        !defaults.Synchronize())
        std::abort();

    kit::UserDefaults reread;
    reread.SetScheduler([](double, std::function<void()>) {});
    if (reread.Open(path) != kit::UserDefaults::LoadResult::Loaded || reread.Keys() != defaults.Keys())
        std::abort();
    for (const std::string& key : defaults.Keys())
        if (!FuzzSameValue(*defaults.Find(key), *reread.Find(key)))
            std::abort();
    // Changes after the read are kept too, a refused float included.
    reread.SetInteger("fuzz.changed", static_cast<int64_t>(size));
    (void)reread.SetFloat("fuzz.changed", std::numeric_limits<float>::infinity());
    if (!reread.Synchronize() || reread.Find("fuzz.changed")->typeCode != 'q')
        std::abort();
    return 0;
}
