#pragma once
// An audio manager in manager-table slot 3 over the kit's offline output, and
// the kit switches put back after each test.
#include "Platform/fmod/KitTestHooks.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"

#include <gtest/gtest.h>

class AudioManagerFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        FMODKit::ResetSwitches();
        FMODKit::SetOfflineOutput(true);
        m_Manager = static_cast<AudioManager*>(
            Object::Produce(AudioManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Manager->Reset();
        SetManagerInTable(kAudioManagerSlot, m_Manager);
    }
    void TearDown() override
    {
        SetManagerInTable(kAudioManagerSlot, nullptr);
        DestroyObject(m_Manager);
        FMODKit::ResetSwitches();
    }

    AudioManager* m_Manager = nullptr;
};
