/*
 * Implements the part common to all textures: the device ID, the sampler settings and the global
 * settings that textures share. The constructor obtains an ID from the device, and
 * CleanupBeforeDestroy removes it from the registry and gives it back. Setters store a value and
 * call ApplySettings, which passes it to ApplySamplerSettings; there it is combined with the
 * global anisotropy limits and the device caps before it is sent. Changing the mip limit or the
 * anisotropy mode can walk the loaded textures so that they take up the new value.
 */
#include "Runtime/graphics/Texture.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/graphics/AsyncUploadQueue.h"
#include "Runtime/graphics/TextureServices.h"
#include "Runtime/math/Color.h"
#include "Runtime/objects/ClassRegistry.h"

namespace
{
// Maps device IDs to textures without owning them. It is null until first needed and again after
// class cleanup, so code below reaches it through TextureRegistryMap.
std::map<TextureID, Texture*>* g_TextureIDRegistry = nullptr;

int32_t g_TextureMipLimit = 0;
// Mode 1 matches the starting limits of 1 and 16, which are what SetAnisotropicFilteringMode would
// set for it.
int32_t g_TextureAnisoMode = 1;
int32_t g_TextureUserMinAniso = 1;
int32_t g_TextureUserMaxAniso = 16;
constexpr int32_t kTextureForcedMinAniso = 9;
constexpr int32_t kTextureForcedMaxAniso = 16;

// Fallback for the sprite slot: its calls do no work beyond a log entry, so callers need no null
// check.
class NullSprites final : public ISpritesService
{
public:
    void FlagForRebuild() override { LogServiceSkippedOnce("Texture: no sprite service, sprite rebuild skipped"); }
    void RefreshRenderData() override
    {
        LogServiceSkippedOnce("QualitySettings: no sprite service, sprite refresh skipped");
    }
};

class NullProceduralTextures final : public IProceduralTexturesService
{
public:
    void Reload(bool, bool) override
    {
        LogServiceSkippedOnce("Texture: no procedural-texture service, procedural texture reload skipped");
    }
};

// Declared before the slots that take references to them, because objects in one source file are
// constructed in order of declaration.
NullSprites s_NullSprites;
NullProceduralTextures s_NullProceduralTextures;
OwnerServiceSlot<ISpritesService> s_SpritesSlot("Sprites", s_NullSprites);
OwnerServiceSlot<IProceduralTexturesService> s_ProceduralTexturesSlot("ProceduralTextures", s_NullProceduralTextures);

void TextureClassInit()
{
    if (g_TextureIDRegistry == nullptr)
        g_TextureIDRegistry = new std::map<TextureID, Texture*>();
}

void TextureClassCleanup()
{
    // Frees the map alone, not the textures it points to. Resetting the pointer lets a later
    // TextureClassInit build a new map.
    delete g_TextureIDRegistry;
    g_TextureIDRegistry = nullptr;
}

std::map<TextureID, Texture*>& TextureRegistryMap()
{
    // Made lazily as well, so textures work before the class callbacks ran
    // (tools and tests that skip the full start-up).
    TextureClassInit();
    return *g_TextureIDRegistry;
}

// Gives null while no device exists; callers test for that and skip the device call, keeping the
// new value in the texture.
GfxDevice* TextureDevice()
{
    return IsGfxDeviceCreated() ? CurrentGfxDevice() : nullptr;
}

// Works on a snapshot of IDs, so a texture created by a callback is not visited in the same walk,
// and one destroyed before its turn is skipped.
template <typename TFunction>
void ForEachTexture(bool sorted, TFunction fn)
{
    dynamic_array<Object*> objects;
    FindObjectsOfType(Texture::GetClassInfoStatic(), objects, sorted);
    std::vector<InstanceID> ids;
    ids.reserve(objects.size());
    for (Object* object : objects)
        ids.push_back(object->GetInstanceID());
    // Looked up again by ID: a callback may destroy textures on the way.
    for (InstanceID id : ids)
    {
        Object* object = FindInstanceIDInMemory(id);
        if (object != nullptr)
            fn(*static_cast<Texture*>(object));
    }
}

// Finds the class by name at run time. If no such class is registered, no texture counts as
// procedural.
bool TextureIsProcedural(const Texture& texture)
{
    const RuntimeClassInfo* procedural = FindClassByName("ProceduralTexture", 0);
    return procedural != nullptr && IsDerivedFrom(texture.GetTypeIndex(), procedural);
}
} // namespace

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(Texture, "Texture", "", 27, kClassAbstract, &TextureClassInit, nullptr,
                                            &TextureClassCleanup)

OwnerServiceSlot<ISpritesService>& SpritesServiceSlot()
{
    return s_SpritesSlot;
}
OwnerServiceSlot<IProceduralTexturesService>& ProceduralTexturesServiceSlot()
{
    return s_ProceduralTexturesSlot;
}

// Formats into a fixed buffer: vsnprintf cuts a message after 1023 characters and still terminates
// it.
void TextureLogError(int32_t instanceID, const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    EngineLog(buffer, 0, __FILE__, __LINE__, kLogModeError, instanceID);
}

Texture::Texture(MemoryLabel label, ObjectCreationMode)
    : NamedObject(label)
{
    // Without any device (tools that only read data) the texture has no
    // device name; uploads need a device anyway.
    if (GfxDevice* device = UnderlyingGfxDevice())
        m_TexID = device->CreateTextureID();
}

Texture::~Texture() = default;

void Texture::CleanupBeforeDestroy()
{
    // The registry entry goes first, while m_TexID still holds its key, so a lookup cannot return
    // a texture whose ID has been released. Zeroing the ID marks it as gone for later code such as
    // SetName.
    TextureIDRegistry::Unregister(m_TexID);
    if (GfxDevice* device = UnderlyingGfxDevice())
        device->ReleaseTextureID(m_TexID);
    m_TexID = 0;
    Super::CleanupBeforeDestroy();
}

void Texture::CheckConsistency()
{
    Super::CheckConsistency();
    // Forces loaded values into range, filter mode to 0..2 and wrap mode to 0..1: a filter mode of
    // 7 becomes 2, and -1 becomes 0.
    m_TextureSettings.m_FilterMode = m_TextureSettings.m_FilterMode < 0   ? 0
                                     : m_TextureSettings.m_FilterMode > 2 ? 2
                                                                          : m_TextureSettings.m_FilterMode;
    m_TextureSettings.m_WrapMode = m_TextureSettings.m_WrapMode < 0   ? 0
                                   : m_TextureSettings.m_WrapMode > 1 ? 1
                                                                      : m_TextureSettings.m_WrapMode;
}

void Texture::Reset()
{
    Super::Reset();
    m_LightmapFormat = 0;
    m_ColorSpace = 0;
}

void Texture::SetName(const char* name)
{
    const char* current = GetName();
    const char* next = name != nullptr ? name : "";
    // Has to run before the base class stores the new name, since it compares against the old one.
    // An unchanged name costs no device call.
    if (m_TexID != 0 && std::strcmp(current, next) != 0)
    {
        if (GfxDevice* device = TextureDevice())
            device->SetTextureName(m_TexID, next);
    }
    Super::SetName(name);
}

int32_t Texture::GetActiveTextureColorSpace() const
{
    // The texture's own color space counts just when the active one is 1; otherwise 0 is reported
    // whatever is stored.
    return QueryActiveColorSpace() == 1 ? m_ColorSpace : 0;
}

void Texture::ApplySettings()
{
    const int32_t width = GetGPUWidth();
    const int32_t height = GetGPUHeight();
    // A power of two has one bit set, so n & (n - 1) is zero: 8 & 7 gives 0, while 6 & 5 gives 4.
    // A size of 0 also passes as a power of two.
    const bool nonPowerOfTwo = (width & (width - 1)) != 0 || (height & (height - 1)) != 0;
    ApplySamplerSettings(m_TextureSettings, GetTextureID(), GetDimension(), HasMipMap(), GetActiveTextureColorSpace(),
                         GetShadowSamplingMode(), nonPowerOfTwo);
}

void Texture::SetFilterMode(int32_t mode)
{
    // Setting the same value again sends nothing. Code that writes the settings directly must call
    // ApplySettings itself for the device to see the change.
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int32_t level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetWrapMode(int32_t mode)
{
    if (m_TextureSettings.m_WrapMode == mode)
        return;
    m_TextureSettings.m_WrapMode = mode;
    ApplySettings();
}

void Texture::SetLightmapFormat(int32_t code)
{
    if (m_LightmapFormat == code)
        return;
    m_LightmapFormat = code;
    ApplySettings();
}

void Texture::SetColorSpace(int32_t space)
{
    if (m_ColorSpace == space)
        return;
    m_ColorSpace = space;
    ApplySettings();
}

void Texture::StartStreamedUpload(int32_t depthOrLayers, int32_t mipsToSkip)
{
    // An empty stream path means the pixels do not come from a stream, so there is nothing to
    // start.
    if (m_StreamData.path.empty())
        return;
    StartStreamedTextureUpload(*this, depthOrLayers, mipsToSkip);
}

bool Texture::FinishStreamedUpload()
{
    if (m_StreamData.path.empty())
        return false;
    // Registered before the request is looked at, so the ID can be found even when the data turns
    // out to be missing.
    TextureIDRegistry::Register(m_TexID, this);
    if (m_AsyncRequest != nullptr)
    {
        FinishStreamedTextureUpload(*this);
        return true;
    }
    TextureLogError(GetInstanceID(),
                    "No texture data available. Please mark the texture readable or don't instantiate it.");
    // True says that the texture is a streamed one and was dealt with here, not that pixels
    // arrived; false leaves the upload to the caller.
    return true;
}

bool Texture::IsReloadableFromFile() const
{
    if (!IsPersistent())
        return false;
    PersistentManager* manager = PersistentManagerInstance();
    return manager != nullptr && manager->IsLoadable(GetInstanceID());
}

bool Texture::ReloadFromFileKeepingSettings(const SharedTextureData* imageData, bool readable)
{
    // Applies when there is no image data in memory and the texture is not readable; otherwise the
    // caller gets false and nothing changes.
    if (imageData != nullptr || readable)
        return false;
    // Rereading the object loads its stored settings too, so the current ones are saved first and
    // put back afterwards, then sent to the device.
    const GLTextureSettings kept = m_TextureSettings;
    PersistentManager* manager = IsPersistent() ? PersistentManagerInstance() : nullptr;
    if (manager != nullptr)
        manager->RereadObject(*this);
    m_TextureSettings = kept;
    ApplySettings();
    return true;
}

// ---- Registry ----------------------------------------------------------------------

void TextureIDRegistry::Register(TextureID id, Texture* texture)
{
    // emplace does not replace an entry: registering an ID again keeps the texture already stored
    // under it.
    TextureRegistryMap().emplace(id, texture);
}

bool TextureIDRegistry::Unregister(TextureID id)
{
    return TextureRegistryMap().erase(id) != 0;
}

void TextureIDRegistry::Clear()
{
    TextureRegistryMap().clear();
}

Texture* FindTextureByID(TextureID id)
{
    auto& map = TextureRegistryMap();
    auto it = map.find(id);
    return it != map.end() ? it->second : nullptr;
}

// ---- Global settings ---------------------------------------------------------------

int32_t GetTextureMipLimit()
{
    return g_TextureMipLimit;
}

void SetTextureMipLimit(int32_t limit, bool reloadNow)
{
    if (limit == g_TextureMipLimit)
        return;
    g_TextureMipLimit = limit;
    // Without reloadNow just the number changes, and loaded textures stay as they are on the
    // device.
    if (!reloadNow)
        return;
    ForEachTexture(false,
                   [](Texture& texture)
                   {
                       if (TextureIsProcedural(texture) || !texture.CanReloadDeviceData())
                           return;
                       // Unload comes before upload so that the device data is built again under
                       // the new limit, which is already stored at this point.
                       texture.UnloadFromGfxDevice(false);
                       texture.UploadToGfxDevice();
                   });
    ProceduralTexturesServiceSlot().Get().Reload(true, true);
    SpritesServiceSlot().Get().FlagForRebuild();
}

void ReloadAllTextures(bool unload, bool reload, bool force)
{
    ForEachTexture(true,
                   [&](Texture& texture)
                   {
                       if (TextureIsProcedural(texture))
                           return;
                       if (unload)
                           texture.UnloadFromGfxDevice(force);
                       if (reload)
                           texture.UploadToGfxDevice();
                   });
    ProceduralTexturesServiceSlot().Get().Reload(unload, reload);
    SpritesServiceSlot().Get().FlagForRebuild();
}

int32_t GetAnisotropicFilteringMode()
{
    return g_TextureAnisoMode;
}

void SetAnisotropicFilteringMode(int32_t mode, bool force)
{
    // force lets a caller apply the limits again and resend the samplers though the mode is the
    // same.
    if (mode == g_TextureAnisoMode && !force)
        return;
    g_TextureAnisoMode = mode;
    if (mode == 2)
        SetAnisoLimits(kTextureForcedMinAniso, kTextureForcedMaxAniso);
    else if (mode == 0)
        SetAnisoLimits(1, 1);
    else
        SetAnisoLimits(1, kTextureForcedMaxAniso);
    // Must follow the new limits, because ApplySettings reads them while computing the level for
    // each texture.
    ForEachTexture(false, [](Texture& texture) { texture.ApplySettings(); });
}

void SetAnisoLimits(int32_t minimum, int32_t maximum)
{
    // The values are stored before they are checked, so one outside 1..16 is logged and still in
    // use. Textures pick up new limits at their next ApplySettings.
    g_TextureUserMinAniso = minimum;
    g_TextureUserMaxAniso = maximum;
    if (minimum <= 0)
        VELTO_LOG_ERROR("gUserMinAniso < 1");
    if (maximum > 16)
        VELTO_LOG_ERROR("gUserMaxAniso > 16");
}

void GetAnisoLimits(int32_t& minimum, int32_t& maximum)
{
    minimum = g_TextureUserMinAniso;
    maximum = g_TextureUserMaxAniso;
}

void ApplySamplerSettings(const GLTextureSettings& settings, TextureID id, int32_t dimension, bool hasMips,
                          int32_t colorSpace, int32_t shadowSamplingMode, bool nonPowerOfTwo)
{
    // A local copy, so forcing wrap mode 1 for a 2D texture with limited NPOT support leaves the
    // texture's own setting untouched.
    int32_t wrap = settings.m_WrapMode;
    if (nonPowerOfTwo && GetGraphicsCaps().npotTextureSupport < 2 && dimension == kTexDim2D)
        wrap = 1;
    int32_t aniso;
    // Filter mode 0 or level 0 switches anisotropy off even when it is forced. Otherwise the level
    // is held between the limits: with 9 and 16, level 4 becomes 9 and level 20 becomes 16.
    if (settings.m_FilterMode == 0 || settings.m_Aniso == 0)
        aniso = 1;
    else if (settings.m_Aniso < g_TextureUserMinAniso)
        aniso = g_TextureUserMinAniso;
    else
        aniso = settings.m_Aniso < g_TextureUserMaxAniso ? settings.m_Aniso : g_TextureUserMaxAniso;
    if (GfxDevice* device = TextureDevice())
        device->SetTextureParams(id, dimension, settings.m_FilterMode, wrap, aniso, hasMips, colorSpace,
                                 settings.m_MipBias, shadowSamplingMode);
}

void ClampFilterForTextureFormat(GLTextureSettings& settings, int32_t textureFormat)
{
    // Edits the caller's settings in place, setting filter mode 0 where the device cannot filter
    // the format. Formats not listed keep their mode.
    const GraphicsCaps& caps = GetGraphicsCaps();
    switch (textureFormat)
    {
    case 15:
    case 16:
    case 17:
        if (!caps.halfFloatFilteringSupported)
            settings.m_FilterMode = 0;
        break;
    case 6:
    case 18:
    case 19:
    case 20:
    case 23:
        if (!caps.floatFilteringSupported)
            settings.m_FilterMode = 0;
        break;
    default:
        break;
    }
}

void ClampFilterForRenderTextureFormat(GLTextureSettings& settings, int32_t renderTextureFormat)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    switch (renderTextureFormat)
    {
    // The one format here that needs two caps: lacking either half-float or depth filtering is
    // enough to drop to filter mode 0.
    case 1:
        if (!caps.halfFloatFilteringSupported || !caps.depthTextureFilteringSupported)
            settings.m_FilterMode = 0;
        break;
    case 2:
    case 3:
    case 13:
    case 15:
        if (!caps.halfFloatFilteringSupported)
            settings.m_FilterMode = 0;
        break;
    case 11:
    case 12:
    case 14:
        if (!caps.floatFilteringSupported)
            settings.m_FilterMode = 0;
        break;
    default:
        break;
    }
}
