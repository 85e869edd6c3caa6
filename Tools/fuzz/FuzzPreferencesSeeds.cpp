/*
 * Saves three preference stores through UserDefaults and keeps each resulting file as a seed; all
 * use one path, so each later variant opens the file the one before it left.
 */
#include "Tools/fuzz/FuzzSeedSupport.h"

#include <cstdio>
#include <functional>
#include <string>

#include "Platform/kit/UserDefaults.h"

namespace fuzzseeds
{
// Preference files as the store writes them: every type code, an empty store,
// and texts that need escapes.
void PreferenceSeeds()
{
    const std::string folder = s_Root + "/preferences-scratch";
    MakeFolder(folder);
    const std::string path = folder + "/preferences.json";
    for (int variant = 0; variant < 3; ++variant)
    {
        kit::UserDefaults defaults;
        // This scheduler drops the callback it is given, so the explicit Synchronize below has to
        // put the file on disk before it is read.
        defaults.SetScheduler([](double, std::function<void()>) {});
        defaults.Open(path);
        if (variant >= 1)
        {
            // Below the 32-bit minimum of -2147483648, so the value needs 64 bits.
            defaults.SetInteger("score", -9000000000LL);
            defaults.SetFloat("volume", 0.75f);
            defaults.SetString("name", "Player \"one\"\n\xC3\xBC");
        }
        if (variant == 2)
            for (int i = 0; i < 20; ++i)
                defaults.SetInteger("level" + std::to_string(i) + "@stars", i % 4);
        if (!defaults.Synchronize())
            ++s_Failures;
        WriteSeed("preferences", "written" + std::to_string(variant), ReadFile(path));
        defaults.Close();
    }
    std::remove(path.c_str());
    ::rmdir(folder.c_str());
}
} // namespace fuzzseeds
