/*
 * Prepares the scene state that the runtime reads and takes it down in reverse order. SetUp fills
 * the mapping but neither loads it nor applies kRecording; a test does both through m_Runtime, and
 * Recording and Atlas can be used only after that.
 */
#pragma once
// The GI runtime over the recording kit (immediate mode): the scene's
// light-map settings with a mapping of two systems in one 8 × 8 atlas, at
// x 0 and x 4, their data written into a memory folder.
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/VeltoGPUTexture.h"
#include "Runtime/GI/GIDataWriter.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/Tests/GIFileTestSupport.h"
#include "Runtime/GI/Tests/GITestDevice.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"

class GIRuntimeTest : public GIFileTest
{
public:
    static constexpr int32_t kAtlasSize = 8;

protected:
    void SetUp() override
    {
        GIFileTest::SetUp();
        EnsureObjectModelForTests();
        m_Graphics.Install();
        m_Settings = NewTestObject<LightmapSettings>();
        SetManagerInTable(kLightmapSettingsSlot, m_Settings);
        EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
        for (int32_t s = 0; s < 2; ++s)
        {
            EnlightenSystemInformation system;
            // Both systems refer to entry 0, the single atlas pushed after the loop.
            system.atlasIndex = 0;
            system.atlasOffsetX = s * 4;
            system.inputSystemHash = kInput[s];
            system.radiositySystemHash = kRadiosity[s];
            mapping.m_Systems.PushBack(system);
            ASSERT_TRUE(WriteGIFixtureSystem(kFolder, kRadiosity[s], kInput[s]));
        }
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = kAtlasSize;
        atlas.atlasHash = HashOf(0xA71A5);
        mapping.m_SystemAtlases.PushBack(atlas);
    }
    void TearDown() override
    {
        // The runtime goes first, while the settings and the device still exist. A derived fixture
        // may have reset it already, which makes this a no-op.
        m_Runtime.reset();
        // Cleared before the object is destroyed, so the table holds no dangling pointer.
        SetManagerInTable(kLightmapSettingsSlot, nullptr);
        DestroyObject(m_Settings);
        m_Graphics.Remove();
        GIFileTest::TearDown();
    }
    // Needs a loaded, non-empty mapping: with an empty one GetUpdateManager returns null.
    std::vector<std::string> Recording() const { return m_Runtime->GetUpdateManager()->GetRecording(); }
    // Dereferences the first set, so at least one must exist.
    AtlasTextureSet& Atlas() const { return *m_Runtime->GetAtlasTextureSets().begin()->second; }

    const core::string kFolder = "gi:/scene";
    // Names each system's data files, while kInput identifies the system inside the kit.
    const Hash128 kRadiosity[2] = {HashOf(0x11), HashOf(0x22)};
    const Hash128 kInput[2] = {HashOf(0x1111), HashOf(0x2222)};
    const Enlighten::UpdateManagerOptions kRecording{true, true};
    GITestDevice m_Graphics;
    LightmapSettings* m_Settings = nullptr;
    std::unique_ptr<EnlightenRuntimeManager> m_Runtime = std::make_unique<EnlightenRuntimeManager>();
};
