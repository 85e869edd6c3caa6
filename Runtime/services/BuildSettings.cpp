#include "Runtime/services/BuildSettings.h"

#include <cstring>

#include "Runtime/objects/ManagerTable.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/serialize/ObjectTransfer.h"

namespace
{
bool BuildSettingsLoadedForShell() { return BuildSettingsInstance() != nullptr; }

int32_t BuildSettingsGraphicsApis(int32_t* out, int32_t max)
{
    const BuildSettings* settings = BuildSettingsInstance();
    if (settings == nullptr || out == nullptr)
        return 0;
    int32_t count = 0;
    for (int32_t api : settings->m_GraphicsAPIs)
    {
        if (count >= max)
            break;
        out[count++] = api;
    }
    return count;
}
} // namespace

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(BuildSettings, "BuildSettings", "", 141, kClassFlagsNone,
                                            &BuildSettings::InitializeClass, nullptr, &BuildSettings::CleanupClass)

BuildSettings::BuildSettings(MemoryLabel label, ObjectCreationMode /*mode*/)
    : GlobalGameManager(label)
{
}

BuildSettings::~BuildSettings() = default;

void BuildSettings::InitializeClass()
{
    ShellServiceHooks hooks = GetShellServiceHooks();
    hooks.buildSettingsLoaded = &BuildSettingsLoadedForShell;
    hooks.graphicsApiList = &BuildSettingsGraphicsApis;
    SetShellServiceHooks(hooks);
}

void BuildSettings::CleanupClass()
{
    ShellServiceHooks hooks = GetShellServiceHooks();
    if (hooks.buildSettingsLoaded == &BuildSettingsLoadedForShell)
        hooks.buildSettingsLoaded = nullptr;
    if (hooks.graphicsApiList == &BuildSettingsGraphicsApis)
        hooks.graphicsApiList = nullptr;
    SetShellServiceHooks(hooks);
}

template <typename TransferFunction>
void BuildSettings::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
        return;
    TransferField(transfer, "scenes", m_Scenes);
    TransferAlign(transfer);
    TransferField(transfer, "m_GraphicsAPIs", m_GraphicsAPIs);
    TransferAlign(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(BuildSettings)

BuildSettings* BuildSettingsInstance()
{
    return static_cast<BuildSettings*>(GetManagerFromTable(kBuildSettingsSlot));
}

namespace
{
bool BuildSettingsSameTextIgnoringCase(const char* a, size_t aLength, const char* b, size_t bLength)
{
    if (aLength != bLength)
        return false;
    for (size_t i = 0; i < aLength; ++i)
    {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool BuildSettingsSameText(const core::string& a, const core::string& b)
{
    return BuildSettingsSameTextIgnoringCase(a.c_str(), a.size(), b.c_str(), b.size());
}

// The file name after the last '/', without the text from its last '.'.
core::string BuildSettingsSceneFileStem(const core::string& path)
{
    const char* text = path.c_str();
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i)
    {
        if (text[i] == '/')
            start = i + 1;
    }
    size_t end = path.size();
    for (size_t i = start; i < path.size(); ++i)
    {
        if (text[i] == '.')
            end = i;
    }
    core::string result(kMemString);
    result.Assign(text + start, end - start);
    return result;
}
} // namespace

core::string BuildSettings::ShortScenePath(const core::string& path)
{
    const char* text = path.c_str();
    size_t lastSlash = path.size();
    size_t lastDot = path.size();
    for (size_t i = 0; i < path.size(); ++i)
    {
        if (text[i] == '/')
            lastSlash = i;
        else if (text[i] == '.')
            lastDot = i;
    }
    size_t end = path.size();
    if (lastDot != path.size() && (lastSlash == path.size() || lastDot > lastSlash))
        end = lastDot;
    size_t start = 0;
    if (path.size() >= 7 && BuildSettingsSameTextIgnoringCase(text, 7, "Assets/", 7))
        start = 7;
    if (start > end)
        start = end;
    core::string result(kMemString);
    result.Assign(text + start, end - start);
    return result;
}

int32_t BuildSettings::FindSceneIndex(const core::string& nameOrPath) const
{
    const bool hasSlash = std::strchr(nameOrPath.c_str(), '/') != nullptr;
    const int32_t count = static_cast<int32_t>(m_Scenes.size());
    if (!hasSlash)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            if (BuildSettingsSameText(BuildSettingsSceneFileStem(m_Scenes[static_cast<size_t>(i)]), nameOrPath))
                return i;
        }
        return -1;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        if (BuildSettingsSameText(m_Scenes[static_cast<size_t>(i)], nameOrPath))
            return i;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        if (BuildSettingsSameText(ShortScenePath(m_Scenes[static_cast<size_t>(i)]), nameOrPath))
            return i;
    }
    return -1;
}
