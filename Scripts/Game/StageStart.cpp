#include "Scripts/Game/StageStart.h"

#include <cstring>

#include "Platform/ambrel/ClassBinding.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/SceneManagement.h"

namespace tovanix::stagestart
{
namespace
{
struct Start
{
    std::string key;
    bool opened = false;
    // No stage is wanted until one is installed: a host that never names one
    // (a benchmark, a test) watches the first scene's level.
    bool ready = true;
};

Start& State()
{
    static Start start;
    return start;
}

bool IsStageKey(const char* text)
{
    const size_t prefix = std::strlen(keys::kLevelNamePrefix);
    if (std::strncmp(text, keys::kLevelNamePrefix, prefix) != 0 || text[prefix] == '\0')
        return false;
    // The endless mode is the one stage named rather than numbered.
    if (std::strcmp(text + prefix, "Endless") == 0)
        return true;
    for (const char* at = text + prefix; *at != '\0'; ++at)
        if (*at < '0' || *at > '9')
            return false;
    return true;
}
} // namespace

bool ParseArguments(int argc, char** argv, std::string* key, std::string* error)
{
    key->clear();
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "-stage") != 0)
            continue;
        if (i + 1 >= argc || !IsStageKey(argv[i + 1]))
        {
            *error = std::string("-stage wants a stage key such as \"") + keys::kLevelNamePrefix + "12\", not \"" +
                     (i + 1 < argc ? argv[i + 1] : "") + "\"";
            return false;
        }
        *key = argv[i + 1];
        ++i;
    }
    return true;
}

void Install(const std::string& key)
{
    State() = Start{};
    State().key = key;
    State().ready = key.empty();
}

bool Step()
{
    Start& start = State();
    if (start.ready)
        return true;
    // Ticks start before the script runtime has loaded the game's image.
    if (ambrel::ClassBinding<Level>::s_Published.load(std::memory_order_acquire) == nullptr)
        return false;
    Ref<Level> level = Level::get_Instance();
    const bool hasLevel = VeltoEngine::Object::Exists(level);
    if (hasLevel && Utf8(level->GetStageKey()) == start.key)
    {
        start.ready = true;
        return true;
    }
    // The build's first scene need not be a stage (the game opens at its
    // title): once it has loaded, the wanted stage is opened in its place,
    // and nothing is watched before that stage's level wakes.
    if (!start.opened && (hasLevel || VeltoEngine::SceneManagement::SceneManager::ActiveScene().IsLoaded()))
    {
        start.opened = true;
        // A first level's start has taken the request to apply the debug
        // window's bot before the game's image is seen here; with the bot
        // switched on, the wanted stage's level is asked again.
        if (SaveManager::ReadIntOrReset(keys::kDebugAutoPlayerOn, 0) == 1)
            SaveManager::SetInt(keys::kAutoPlay, 1);
        VeltoEngine::SceneManagement::SceneManager::LoadSceneByName(Text(start.key));
    }
    return false;
}
} // namespace tovanix::stagestart
