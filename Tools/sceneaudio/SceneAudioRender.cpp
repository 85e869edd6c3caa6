#include "Tools/sceneaudio/SceneAudioRender.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/fmod/KitSwitches.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/files/persistent/LoadProgress.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/player/HeadlessStartup.h"
#include "Tools/soundwriter/SoundFileWriter.h"

namespace
{
bool IsDirectory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The output is checked before any work: a directory is refused, and the
// file must open for writing (an existing file is replaced).
bool CheckOutput(const std::string& path, std::string& error)
{
    if (path.empty())
    {
        error = "no output path given";
        return false;
    }
    if (IsDirectory(path))
    {
        error = "the output path \"" + path + "\" is a directory";
        return false;
    }
    const bool existed = access(path.c_str(), F_OK) == 0;
    FILE* probe = std::fopen(path.c_str(), "ab");
    if (probe == nullptr)
    {
        error = "cannot write the output file \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    std::fclose(probe);
    if (!existed)
        std::remove(path.c_str());
    return true;
}

// A resource path from scene data stays inside the scene's folder.
bool IsContainedResource(const std::string& source)
{
    if (source.empty() || source[0] == '/' || source.find('\\') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= source.size())
    {
        const size_t end = std::min(source.find('/', start), source.size());
        if (source.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
    {
        error = "cannot write the output file \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed)
    {
        error = "writing \"" + path + "\" failed";
        return false;
    }
    return true;
}

// Reads every object of the scene without activating it, checks and
// re-roots the clips' resources, then activates them all.
bool LoadScene(PersistentManager& manager, const std::string& scenePath, std::string& error)
{
    dynamic_array<int64_t> pathIDs;
    manager.PathIDsInFile(scenePath.c_str(), pathIDs);
    if (pathIDs.size() == 0)
    {
        const core::string reason = manager.LoadErrorMessage(scenePath.c_str());
        error =
            "cannot read the scene \"" + scenePath + "\"" + (reason.empty() ? "" : ": " + std::string(reason.c_str()));
        return false;
    }
    dynamic_array<InstanceID> instanceIDs;
    instanceIDs.ResizeFill(pathIDs.size(), InstanceID());
    LoadProgress progress;
    progress.total = static_cast<float>(pathIDs.size());
    // As a level: one ID range, objects that belong to the scene rather
    // than to a stored asset (so they can be active).
    if (manager.ReadFile(scenePath.c_str(), pathIDs.data(), instanceIDs.data(), static_cast<int32_t>(pathIDs.size()),
                         kReadFileReserveRange, progress))
    {
        const core::string reason = manager.LoadErrorMessage(scenePath.c_str());
        error =
            "cannot read the scene \"" + scenePath + "\"" + (reason.empty() ? "" : ": " + std::string(reason.c_str()));
        return false;
    }
    for (size_t i = 0; i < instanceIDs.size(); ++i)
    {
        auto* clip = ObjectCast<AudioClip>(manager.FindReadObject(instanceIDs[i]));
        if (clip == nullptr)
            continue;
        const std::string source = clip->m_Resource.m_Source.c_str();
        if (!IsContainedResource(source))
        {
            error = "the scene's clip resource \"" + source + "\" lies outside the scene's folder";
            return false;
        }
    }
    manager.ActivateAllPendingObjects();
    return true;
}

int16_t ToPcm16(float sample)
{
    const float clamped = std::clamp(sample, -1.0f, 1.0f);
    return static_cast<int16_t>(std::lrintf(clamped * 32767.0f));
}
} // namespace

bool RenderSceneAudio(const SceneAudioRequest& request, std::string& error)
{
    if (!(request.seconds > 0.0f) || request.seconds > kSceneAudioMaxSeconds)
    {
        error = "the length must be above 0 and at most 600 seconds";
        return false;
    }
    if (!CheckOutput(request.outputPath, error))
        return false;
    if (IsDirectory(request.scenePath) || access(request.scenePath.c_str(), R_OK) != 0)
    {
        error = "cannot read the scene \"" + request.scenePath + "\"";
        return false;
    }

    // Relative names in the scene (its clips' resources) resolve against the
    // scene's folder, which the sound layer's own guard keeps them inside.
    char* resolved = realpath(request.scenePath.c_str(), nullptr);
    if (resolved == nullptr)
    {
        error = "cannot read the scene \"" + request.scenePath + "\"";
        return false;
    }
    const std::string scenePath = resolved;
    std::free(resolved);

    // The engine as the player starts it without graphics, so that the scene
    // is read with every class the player knows.
    PersistentManager* persistent = StartHeadlessEngine();
    if (persistent == nullptr)
    {
        error = "the engine did not start";
        return false;
    }
    FileSystemRoot::SetCurrentDirectory(FolderOf(scenePath).c_str());
    FMODKit::SetOfflineOutput(true);
    FMODKit::SetFakeDriverCount(0);
    auto* audio = static_cast<AudioManager*>(
        Object::Produce(AudioManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    audio->Reset();
    audio->m_SampleRate = kSceneAudioRate;
    audio->m_DSPBufferSize = static_cast<int32_t>(kSceneAudioBlock);
    SetManagerInTable(kAudioManagerSlot, audio);
    audio->OnLoaded(0);
    bool ok = audio->GetFMODSystem() != nullptr;
    if (!ok)
        error = "the audio output did not start";

    if (ok)
        ok = LoadScene(*persistent, scenePath, error);

    std::vector<int16_t> pcm;
    int channels = 2;
    if (ok)
    {
        FMODKit::ClearCapturedSamples(audio->GetFMODSystem());
        const auto blocks =
            static_cast<size_t>(std::ceil(static_cast<double>(request.seconds) * kSceneAudioRate / kSceneAudioBlock));
        for (size_t i = 0; i < blocks; ++i)
            audio->Update();
        audio->GetFMODSystem()->getSoftwareFormat(nullptr, nullptr, &channels, nullptr, nullptr, nullptr);
        const std::vector<float> mixed = FMODKit::CapturedSamples(audio->GetFMODSystem());
        const size_t wanted = static_cast<size_t>(std::lround(static_cast<double>(request.seconds) * kSceneAudioRate)) *
                              static_cast<size_t>(channels);
        pcm.reserve(std::min(wanted, mixed.size()));
        for (size_t i = 0; i < std::min(wanted, mixed.size()); ++i)
            pcm.push_back(ToPcm16(mixed[i]));
    }
    if (ok)
        ok = WriteFileBytes(request.outputPath, WriteWavFile16(pcm, static_cast<uint16_t>(channels), kSceneAudioRate),
                            error);
    // The process ends after this; the scene's objects go with it. Only the
    // kit is closed so that its output thread and units are released.
    audio->CloseSoundSystem();
    return ok;
}
