/*
 * Holds the list of quality levels and answers questions about the current one. Levels come from
 * six built-in tables or from stored data, are brought into range by CheckConsistency, and are
 * pushed out by ApplySettings to texture filtering, the mip limit, the LOD globals and, on
 * request, the screen. Small service objects let the shell, the upload queue and the cameras read
 * the current level without knowing the manager. Those readers may run before the manager exists
 * or has levels, so each has a fallback. GetCurrentLevel itself has none and needs a non-empty
 * list.
 */
#include "Runtime/renderers/QualitySettings.h"

#include <vector>

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/graphics/AsyncUploadQueue.h"
#include "Runtime/graphics/Texture.h"
#include "Runtime/graphics/TextureServices.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/platform/PlayerPrefs.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/ShellOwnerServices.h"
#include "Runtime/renderers/BillboardParams.h"
#include "Runtime/serialize/ArrayTransfers.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/shaders/PassApplyContext.h"

namespace
{
// ApplySettings writes these values and GetLODGlobalSettings hands them out by reference, so a
// holder of that reference sees a level change at once.
LODGlobalSettings s_LODGlobalSettings;

// The order is the level index. The strings are also the field names under which old data stored
// its six levels, so renaming one would stop TransferFields from finding that level.
const char* const kQualityLevelNames[6] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};

// Gives 0 while there is no manager or its list is empty; the list check has to come before
// GetCurrentLevel, which indexes without one.
int32_t QualitySettingsAntiAliasing()
{
    const QualitySettings* settings = GetQualitySettings();
    return settings != nullptr && !settings->m_QualitySettings.empty() ? settings->GetCurrentLevel().antiAliasing : 0;
}

// The shell's and the cameras' view of the anti-aliasing level
// ("QualitySettings" owner service).
class QualitySettingsShellService final : public IQualitySettingsService
{
public:
    int32_t AntiAliasing() override { return QualitySettingsAntiAliasing(); }
};
QualitySettingsShellService s_QualitySettingsShellService;

// Without a current level both outputs stay untouched, so the caller's own values remain in force.
void QualityUploadLimits(int32_t& timeSliceMs, int32_t& bufferSizeMB)
{
    const QualitySettings* settings = GetQualitySettings();
    if (settings == nullptr || settings->m_QualitySettings.empty())
        return;
    timeSliceMs = settings->GetCurrentLevel().asyncUploadTimeSlice;
    bufferSizeMB = settings->GetCurrentLevel().asyncUploadBufferSize;
}

class QualityUploadLimitsService final : public IAsyncUploadQualityService
{
public:
    void GetAsyncUploadLimits(int32_t& timeSliceMs, int32_t& bufferSizeMB) override
    {
        QualityUploadLimits(timeSliceMs, bufferSizeMB);
    }
};
QualityUploadLimitsService s_QualityUploadLimits;

// Requests the size that was last asked for, or the present size unless both requested dimensions
// are positive. A request of 0 x 0 on a 1136 x 640 screen therefore asks for 1136 x 640 again.
void QualityReapplyScreenResolution()
{
    const IPhoneScreenState& screen = GetScreenState();
    if (screen.requestedWidth > 0 && screen.requestedHeight > 0)
        RequestResolution(screen.requestedWidth, screen.requestedHeight);
    else
        RequestResolution(screen.width, screen.height);
}

// The upper bound is applied last and wins when high is below low: (0, 0, -1) gives -1. An index
// clamped to size - 1 is thus usable only if the list has an entry.
int32_t QualityClamp(int32_t value, int32_t low, int32_t high)
{
    return std::min(std::max(value, low), high);
}

// 1, 2 or 4: below 1 -> 1, above 4 -> 4, 3 -> 2.
int32_t QualityClampOneTwoFour(int32_t value)
{
    value = QualityClamp(value, 1, 4);
    return value == 3 ? 2 : value;
}
} // namespace

// Picks one column from the tables below, after clamping the index, so 9 gives the same level as
// 5. Fields without a table or a threshold keep the defaults of QualitySetting, for example a
// shadowProjection of 1 and an upload time slice of 2.
QualitySetting MakeBuiltinQualityLevel(int32_t index)
{
    index = QualityClamp(index, 0, 5);
    static const int32_t pixelLights[6] = {0, 0, 1, 2, 3, 4};
    static const int32_t shadows[6] = {0, 0, 1, 2, 2, 2};
    static const int32_t resolution[6] = {0, 0, 0, 1, 2, 2};
    static const int32_t cascades[6] = {1, 1, 1, 2, 2, 4};
    static const float distance[6] = {15, 20, 20, 40, 70, 150};
    static const int32_t blend[6] = {1, 2, 2, 2, 4, 4};
    static const int32_t texture[6] = {1, 0, 0, 0, 0, 0};
    static const int32_t aniso[6] = {0, 0, 1, 1, 2, 2};
    static const int32_t aa[6] = {0, 0, 0, 0, 2, 2};
    static const int32_t vsync[6] = {0, 0, 1, 1, 1, 1};
    static const float bias[6] = {0.3f, 0.4f, 0.7f, 1.0f, 1.5f, 2.0f};
    static const int32_t budget[6] = {4, 16, 64, 256, 1024, 4096};
    QualitySetting level;
    level.name = kQualityLevelNames[index];
    level.pixelLightCount = pixelLights[index];
    level.shadows = shadows[index];
    level.shadowResolution = resolution[index];
    level.shadowCascades = cascades[index];
    level.shadowDistance = distance[index];
    level.blendWeights = blend[index];
    level.textureQuality = texture[index];
    level.anisotropicTextures = aniso[index];
    level.antiAliasing = aa[index];
    level.vSyncCount = vsync[index];
    // The switches turn on at a threshold: level 3 has soft vegetation, reflection probes and
    // camera-facing billboards but no soft particles, level 4 has all four.
    level.softParticles = index >= 4;
    level.softVegetation = index >= 3;
    level.realtimeReflectionProbes = index >= 3;
    level.billboardsFaceCameraPosition = index >= 3;
    level.lodBias = bias[index];
    level.particleRaycastBudget = budget[index];
    return level;
}

namespace
{
class QualityCameraService final : public ICameraQualityService
{
public:
    int32_t AntiAliasing() override { return QualitySettingsAntiAliasing(); }
    // Before the quality settings load, the level they start on (the
    // highest built-in one).
    int32_t PixelLightCount() override
    {
        const QualitySettings* settings = GetQualitySettings();
        return settings != nullptr && !settings->m_QualitySettings.empty() ? settings->GetCurrentLevel().pixelLightCount
                                                                           : MakeBuiltinQualityLevel(5).pixelLightCount;
    }
    // Writes the billboard values into the global pass context's keywords and the device's
    // built-in state. With no pass context there is nowhere to put the keywords, so nothing is
    // set.
    void SetBillboardCameraParams(GfxDevice& device, const Matrix4x4f& worldToCamera, const Vector3f& position) override
    {
        PassApplyContext* context = GetGlobalPassApplyContext();
        if (context == nullptr)
            return;
        const QualitySettings* settings = GetQualitySettings();
        const bool face = settings != nullptr && !settings->m_QualitySettings.empty()
                              ? settings->GetCurrentLevel().billboardsFaceCameraPosition
                              : MakeBuiltinQualityLevel(5).billboardsFaceCameraPosition;
        ::SetBillboardCameraParams(context->keywords, device.GetBuiltinState(), face, worldToCamera, position);
    }
    int32_t ShadowProjection() override { return CurrentOrBuiltinLevel().shadowProjection; }
    bool SoftParticles() override { return CurrentOrBuiltinLevel().softParticles; }
    bool SoftVegetation() override { return CurrentOrBuiltinLevel().softVegetation; }

private:
    // Returns a copy, because the fallback is a temporary that a reference could not outlive.
    static QualitySetting CurrentOrBuiltinLevel()
    {
        const QualitySettings* settings = GetQualitySettings();
        return settings != nullptr && !settings->m_QualitySettings.empty() ? settings->GetCurrentLevel()
                                                                           : MakeBuiltinQualityLevel(5);
    }
};
} // namespace

// The service is built on the first call, so callers do not depend on the order of static set-up.
// Each call gives the same object, which lets registration and unregistration name the same
// address.
ICameraQualityService& QualitySettingsCameraQuality()
{
    static QualityCameraService s_Service;
    return s_Service;
}

LODGlobalSettings& GetLODGlobalSettings()
{
    return s_LODGlobalSettings;
}

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(QualitySettings, "QualitySettings", "", 47, kClassFlagsNone,
                                            &QualitySettings::InitializeClass, nullptr, &QualitySettings::CleanupClass)

QualitySettings::QualitySettings(MemoryLabel label, ObjectCreationMode /*mode*/)
    : GlobalGameManager(label)
{
    Reset();
}

QualitySettings::~QualitySettings() = default;

// Registers the shell and upload services only; the camera quality service is registered by
// RegisterRenderersServices. CleanupClass must undo the same two slots.
void QualitySettings::InitializeClass()
{
    QualitySettingsServiceSlot().Register(&s_QualitySettingsShellService);
    AsyncUploadQualityServiceSlot().Register(&s_QualityUploadLimits);
}

void QualitySettings::CleanupClass()
{
    QualitySettingsServiceSlot().Unregister(&s_QualitySettingsShellService);
    AsyncUploadQualityServiceSlot().Unregister(&s_QualityUploadLimits);
}

// The list is emptied first, so a repeated reset still ends with exactly six levels. The index
// then points at the last and highest of them.
void QualitySettings::Reset()
{
    Super::Reset();
    m_QualitySettings.clear();
    for (int32_t i = 0; i < 6; ++i)
        m_QualitySettings.push_back(MakeBuiltinQualityLevel(i));
    m_CurrentQuality = 5;
}

// Brings stored or edited values into the ranges the rest of the code relies on. An empty list
// gets the single built-in level 3, so afterwards GetCurrentLevel has something to return.
void QualitySettings::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(MakeBuiltinQualityLevel(3));
    for (QualitySetting& l : m_QualitySettings)
    {
        l.pixelLightCount = std::max(l.pixelLightCount, 0);
        l.shadows = QualityClamp(l.shadows, 0, 2);
        l.shadowResolution = QualityClamp(l.shadowResolution, 0, 3);
        l.shadowProjection = QualityClamp(l.shadowProjection, 0, 1);
        l.shadowCascades = QualityClampOneTwoFour(l.shadowCascades);
        // Rounds down to a supported sample count, with 0 for off: 1 becomes 0, 3 becomes 2, 7
        // becomes 4 and 16 becomes 8.
        l.antiAliasing = l.antiAliasing <= 1 ? 0 : l.antiAliasing <= 3 ? 2 : l.antiAliasing <= 7 ? 4 : 8;
        l.shadowDistance = std::max(l.shadowDistance, 0.0f);
        l.shadowNearPlaneOffset = std::max(l.shadowNearPlaneOffset, 0.0f);
        l.blendWeights = QualityClampOneTwoFour(l.blendWeights);
        l.textureQuality = QualityClamp(l.textureQuality, 0, 10);
        l.anisotropicTextures = QualityClamp(l.anisotropicTextures, 0, 2);
        l.vSyncCount = QualityClamp(l.vSyncCount, 0, 2);
        // Also catches NaN: a bias that is not above 0.01 becomes 0.01.
        if (!(l.lodBias > 0.01f))
            l.lodBias = 0.01f;
        l.maximumLODLevel = QualityClamp(l.maximumLODLevel, 0, 7);
    }
    // Comes after the empty list was filled, so the upper bound is at least 0. With three levels,
    // an index of 5 becomes 2.
    m_CurrentQuality = QualityClamp(m_CurrentQuality, 0, static_cast<int32_t>(m_QualitySettings.size()) - 1);
}

// The consistency check runs first because the clamp of the preference needs a non-empty list. The
// stored index serves as the default when the player has no preference, and a preference left over
// from a longer list is clamped to the last level.
void QualitySettings::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    CheckConsistency();
    const int32_t preferred = PlayerPrefs::GetInt("VeltoGraphicsQuality", m_CurrentQuality);
    m_CurrentQuality = QualityClamp(preferred, 0, static_cast<int32_t>(m_QualitySettings.size()) - 1);
    // A previous index of -1 means there is no level to compare with, so loading does not request
    // a resolution.
    ApplySettings(-1, false);
}

const QualitySetting& QualitySettings::GetCurrentLevel() const
{
    const int32_t index = QualityClamp(m_CurrentQuality, 0, static_cast<int32_t>(m_QualitySettings.size()) - 1);
    return m_QualitySettings[static_cast<size_t>(index)];
}

// Changes the current level's entry in the list, so the new distance is still there after
// switching to another level and back. Negative distances become 0.
void QualitySettings::SetShadowDistance(float distance)
{
    if (m_QualitySettings.empty())
        return;
    m_QualitySettings[static_cast<size_t>(
                          QualityClamp(m_CurrentQuality, 0, static_cast<int32_t>(m_QualitySettings.size()) - 1))]
        .shadowDistance = distance < 0.0f ? 0.0f : distance;
}

void QualitySettings::ApplySettings(int32_t previousIndex, bool applyExpensive)
{
    if (m_QualitySettings.empty())
        return;
    const QualitySetting& level = GetCurrentLevel();
    if (GetAnisotropicFilteringMode() != level.anisotropicTextures)
        SetAnisotropicFilteringMode(level.anisotropicTextures);
    // The old limit must be read before the next call overwrites it; otherwise the comparison
    // would find no change and sprite render data would not be refreshed.
    const bool mipLimitChanged = GetTextureMipLimit() != level.textureQuality;
    SetTextureMipLimit(level.textureQuality, true);
    if (mipLimitChanged)
        SpritesServiceSlot().Get().RefreshRenderData();
    s_LODGlobalSettings.lodBias = level.lodBias;
    // The player always plays: stripped levels are never selected.
    s_LODGlobalSettings.maximumLODLevel = std::max(level.maximumLODLevel, m_StrippedMaximumLODLevel);
    // The resolution is requested again only for a valid previous index whose anti-aliasing or
    // v-sync differs. Going from built-in level 3 to 4 changes anti-aliasing from 0 to 2 and
    // qualifies; going from 2 to 3 does not.
    if (applyExpensive && previousIndex >= 0 && previousIndex < static_cast<int32_t>(m_QualitySettings.size()))
    {
        const QualitySetting& previous = m_QualitySettings[static_cast<size_t>(previousIndex)];
        if (previous.antiAliasing != level.antiAliasing || previous.vSyncCount != level.vSyncCount)
            QualityReapplyScreenResolution();
    }
}

// The old index is saved before it is replaced, since ApplySettings compares the two levels. With
// applyExpensive false, a changed anti-aliasing or v-sync value does not lead to a resolution
// request here.
void QualitySettings::SetCurrentIndex(int32_t index, bool applyExpensive)
{
    const int32_t previous = m_CurrentQuality;
    m_CurrentQuality = QualityClamp(index, 0, static_cast<int32_t>(m_QualitySettings.size()) - 1);
    ApplySettings(previous, applyExpensive);
}

template <typename TransferFunction>
void QualitySettings::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, kVersion);
    // An ID remap only concerns object references, and none of the fields below is one.
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
        return;
    TransferField(transfer, "m_CurrentQuality", m_CurrentQuality);
    TransferField(transfer, "m_QualitySettings", m_QualitySettings);
    TransferField(transfer, "m_StrippedMaximumLODLevel", m_StrippedMaximumLODLevel);
    if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
    {
        // Version 3 and older: the list read above is replaced by the six named levels. The name
        // is set again after the read, so whatever the stored level called itself is overruled.
        if (transfer.IsVersionAtMost(3))
        {
            // The levels were six named fields; each starts from its built-in
            // level, which keeps what the stored one lacks.
            std::vector<QualitySetting> levels;
            for (int32_t i = 0; i < 6; ++i)
            {
                levels.push_back(MakeBuiltinQualityLevel(i));
                TransferField(transfer, kQualityLevelNames[i], levels.back());
                levels.back().name = kQualityLevelNames[i];
                if (transfer.IsVersionAtMost(2))
                    levels.back().shadowProjection = 0;
            }
            m_QualitySettings.assign(levels.begin(), levels.end());
        }
        // Version 4 and older kept one default per platform. All four are read, but only the
        // mobile one becomes the current index, replacing the value read above; it is 2 if the
        // data lacks it. This block also runs for version 3 and older, after the list has been
        // rebuilt.
        if (transfer.IsVersionAtMost(4))
        {
            int32_t standalone = 3, web = 3, mobile = 2, editor = 0;
            TransferField(transfer, "m_DefaultStandaloneQuality", standalone);
            TransferField(transfer, "m_DefaultWebPlayerQuality", web);
            TransferField(transfer, "m_DefaultMobileQuality", mobile);
            TransferField(transfer, "m_EditorQuality", editor);
            m_CurrentQuality = mobile;
            if (m_QualitySettings.size() == 6)
                for (size_t i = 0; i < 6; ++i)
                    m_QualitySettings[i].name = kQualityLevelNames[i];
        }
    }
}

VELTO_IMPLEMENT_TRANSFERS(QualitySettings)

QualitySettings* GetQualitySettings()
{
    return static_cast<QualitySettings*>(GetManagerFromTable(kQualitySettingsSlot));
}
