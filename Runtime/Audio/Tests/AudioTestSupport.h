#pragma once
// An audio manager in manager-table slot 3 over the kit's offline output (each
// update mixes one block), test sound files written beside the test, and the
// kit switches put back after each test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Platform/fmod/KitSwitches.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"

// A 16-bit PCM WAV file of the given interleaved samples.
inline std::vector<uint8_t> AudioTestWav16(const std::vector<int16_t>& samples, int channels, int rate)
{
    std::vector<uint8_t> file;
    auto put = [&](uint32_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            file.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    file.insert(file.end(), {'R', 'I', 'F', 'F'});
    put(36 + dataBytes, 4);
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);
    put(static_cast<uint32_t>(channels), 2);
    put(static_cast<uint32_t>(rate), 4);
    put(static_cast<uint32_t>(rate * channels * 2), 4);
    put(static_cast<uint32_t>(channels * 2), 2);
    put(16, 2);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    put(dataBytes, 4);
    for (int16_t sample : samples)
        put(static_cast<uint16_t>(sample), 2);
    return file;
}

// Mono samples 1000, 1001, ...: every frame non-zero and distinct.
inline std::vector<int16_t> AudioTestRamp(int frames)
{
    std::vector<int16_t> samples;
    for (int i = 0; i < frames; ++i)
        samples.push_back(static_cast<int16_t>(1000 + i));
    return samples;
}

class AudioManagerFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        if (FileSystemInstance() == nullptr)
            CreateFileSystemRoot();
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
        for (const std::string& name : m_Files)
            std::remove(name.c_str());
    }

    // Starts the kit on the offline output at 48 kHz with 256-frame blocks.
    void StartAudio()
    {
        FMODKit::SetFakeDriverCount(0);
        m_Manager->m_SampleRate = 48000;
        m_Manager->m_DSPBufferSize = 256;
        m_Manager->OnLoaded(0);
        ASSERT_NE(m_Manager->GetFMODSystem(), nullptr);
    }

    // Writes the bytes beside the test under a name of its own; answers the
    // relative name the sound layer opens.
    std::string WriteFile(const char* stem, const std::vector<uint8_t>& bytes)
    {
        std::string name = std::string("audiotest_") + stem + "_" +
                           testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav";
        // Parameterised test names hold a slash.
        for (char& c : name)
            if (c == '/')
                c = '_';
        FILE* out = std::fopen(name.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        m_Files.push_back(name);
        return name;
    }

    AudioManager* m_Manager = nullptr;
    std::vector<std::string> m_Files;
};
