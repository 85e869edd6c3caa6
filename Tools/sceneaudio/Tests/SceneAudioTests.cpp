// The scene-to-WAV command on a small stored scene: a listener and a source
// that plays a half-second 0.5 clip on awake. The command runs as its own
// process; the WAV it writes is read back sample by sample.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/files/cache/AsyncReadManager.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/files/vfs/Tests/VfsTestSupport.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/player/HeadlessStartup.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/transform/Transform.h"
#include "Tools/sceneaudio/SceneAudioRender.h"
#include "Tools/soundwriter/SoundFileWriter.h"
#include "Tools/writer/PersistentManagerReferenceMapper.h"
#include "Tools/writer/SerializedFileWriter.h"

namespace
{
// Each test has WriteScene store a scene and its clip in a temporary folder, then renders it.
// RunCommand starts the built command and returns its exit status; RenderSceneAudio is called in
// this process only for requests refused before it starts the engine. ExpectOneSecondWithTheClip
// reads the finished WAV back, header first, then samples. The clip length here, 44100 / 2 = 22050
// frames, sets both what is written and where silence is expected.
constexpr int kClipFrames = kSceneAudioRate / 2;

// Returns the command's exit status, or -1 when it did not exit normally, which matches no status
// the tests expect.
int RunCommand(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    std::string command = VELTO_SCENE_AUDIO_COMMAND;
    argv.push_back(command.data());
    // execv takes writable char pointers, so the arguments are copied; the pointers in argv refer
    // to these strings, which must stay unchanged until the exec.
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0)
    {
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit keeps the forked copy from running the test process's
        // exit handlers, and 127 cannot be mistaken for the command's own 0, 1 or 2.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// memcpy allows an unaligned offset. The value comes out in host byte order, so it matches WAV's
// little-endian fields on a little-endian host; the caller ensures that four bytes exist at the
// offset.
uint32_t Read32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

uint16_t Read16(const std::string& bytes, size_t at)
{
    uint16_t value = 0;
    std::memcpy(&value, bytes.data() + at, 2);
    return value;
}

class SceneAudioTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The scene is written with the classes the command reads it with.
        ASSERT_NE(StartHeadlessEngine(), nullptr);
    }

    // The scene and its clip file in the temporary folder; answers the scene path.
    // With otherClasses the source's game object also holds a mesh renderer
    // and a scripted behaviour, as the game's scenes do.
    std::string WriteScene(const char* clipSource, bool otherClasses = false)
    {
        PersistentManager* manager = CreatePersistentManager();
        const std::string path = m_Temp.Join("level0");
        std::vector<std::pair<Object*, int64_t>> objects;
        // Produces an object under the instance ID that belongs to this path ID in the scene file,
        // and records it in objects, the list that later drives both writing and destruction.
        const auto make = [&](const RuntimeClassInfo* classInfo, int64_t pathID)
        {
            Object* object = Object::Produce(classInfo, manager->InstanceIDForPath(path.c_str(), pathID),
                                             kMemBaseObject, kCreateObjectDefault);
            object->Reset();
            objects.emplace_back(object, pathID);
            return object;
        };
        auto* clip = static_cast<AudioClip*>(make(AudioClip::GetClassInfoStatic(), 9));
        // 16384 is half of 32768, so the 16-bit samples stand for 0.5.
        const std::vector<uint8_t> wav = WriteWavFile16(std::vector<int16_t>(kClipFrames, 16384), 1, kSceneAudioRate);
        // The file is tone.wav in the scene's folder whatever clipSource says, so a test can make
        // the clip name a different place.
        WriteTextFile(m_Temp.Join("tone.wav"), std::string(wav.begin(), wav.end()));
        clip->m_Resource.m_Source = clipSource;
        // The size covers the whole WAV file, header included, not just its samples.
        clip->m_Resource.m_Size = wav.size();
        clip->m_Channels = 1;
        clip->m_Frequency = kSceneAudioRate;
        clip->m_Length = 0.5f;
        clip->m_LoadType = 0;

        const char* names[] = {"Speaker", "Ears"};
        // Path IDs must be unique in the file: the game objects get 1 and 5, their transforms 2
        // and 6, the source 3, the listener 7, the clip 9 and the optional components 10 to 12.
        for (int i = 0; i < 2; ++i)
        {
            auto* gameObject = static_cast<GameObject*>(make(GameObject::GetClassInfoStatic(), 1 + i * 4));
            gameObject->SetName(names[i]);
            gameObject->SetActive(true);
            gameObject->AttachComponentNoNotify(
                static_cast<Transform*>(make(Transform::GetClassInfoStatic(), 2 + i * 4)));
            if (i == 0)
            {
                auto* source = static_cast<AudioSource*>(make(AudioSource::GetClassInfoStatic(), 3));
                source->m_PlayOnAwake = true;
                source->m_audioClip = clip;
                gameObject->AttachComponentNoNotify(source);
                if (otherClasses)
                {
                    gameObject->AttachComponentNoNotify(
                        static_cast<MeshFilter*>(make(MeshFilter::GetClassInfoStatic(), 10)));
                    gameObject->AttachComponentNoNotify(
                        static_cast<MeshRenderer*>(make(MeshRenderer::GetClassInfoStatic(), 11)));
                    gameObject->AttachComponentNoNotify(
                        static_cast<MonoBehaviour*>(make(MonoBehaviour::GetClassInfoStatic(), 12)));
                }
            }
            else
                gameObject->AttachComponentNoNotify(
                    static_cast<AudioListener*>(make(AudioListener::GetClassInfoStatic(), 7)));
        }
        // The mapper must be given the same path that make used for its instance IDs, since
        // references such as the source's clip are stored relative to that file.
        PersistentManagerReferenceMapper mapper(*manager, manager->IndexForPath(path.c_str(), true));
        SerializedFileWriter writer{SerializedFileWriterSettings()};
        writer.SetReferenceMapper(&mapper);
        // EXPECT rather than ASSERT: this function returns a string, and the clean-up below must
        // run even after a failure.
        for (const auto& each : objects)
            EXPECT_TRUE(writer.AddObject(each.second, *each.first));
        dynamic_array<uint8_t> bytes;
        EXPECT_TRUE(writer.Write(bytes));
        WriteTextFile(path, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        // Components are in objects too and are destroyed one by one below, so they are detached
        // first and no game object still holds one that is gone.
        for (const auto& each : objects)
            if (auto* gameObject = ObjectCast<GameObject>(each.first))
                while (gameObject->GetComponentCount() != 0)
                    gameObject->RemoveComponentAtIndex(gameObject->GetComponentCount() - 1);
        for (const auto& each : objects)
            DestroyObject(each.first);
        DestroyPersistentManager();
        return path;
    }

    // A file that cannot be opened reads as empty, which the caller's size check then reports.
    std::string ReadFile(const std::string& path)
    {
        std::string bytes;
        if (FILE* in = std::fopen(path.c_str(), "rb"))
        {
            char buffer[4096];
            size_t got = 0;
            while ((got = std::fread(buffer, 1, sizeof(buffer), in)) != 0)
                bytes.append(buffer, got);
            std::fclose(in);
        }
        return bytes;
    }

    // Renders one second of the scene and checks the WAV holds the clip's
    // half second at 0.5, then silence.
    void ExpectOneSecondWithTheClip(const std::string& scene);

    // The fixture is built anew for each test, but both passes of the loop below share this folder
    // and its file names.
    TempFolder m_Temp;
};

TEST_F(SceneAudioTest, RendersTheSceneToACanonicalWavWithSoundWhereTheSourcePlays)
{
    for (const bool otherClasses : {false, true})
    {
        SCOPED_TRACE(otherClasses ? "beside a mesh renderer and a scripted behaviour" : "alone");
        // A failed ASSERT in the helper leaves only the helper, so the second kind of scene is
        // still tried.
        ExpectOneSecondWithTheClip(WriteScene("tone.wav", otherClasses));
    }
}

void SceneAudioTest::ExpectOneSecondWithTheClip(const std::string& scene)
{
    const std::string output = m_Temp.Join("out.wav");
    ASSERT_EQ(RunCommand({scene, output, "1"}), 0);
    const std::string wav = ReadFile(output);
    // Must come before the header reads, which do not check their offsets.
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(Read32(wav, 4), wav.size() - 8);
    EXPECT_EQ(wav.compare(8, 8, "WAVEfmt "), 0);
    EXPECT_EQ(Read32(wav, 16), 16u);
    EXPECT_EQ(Read16(wav, 20), 1u); // PCM
    const uint16_t channels = Read16(wav, 22);
    EXPECT_EQ(channels, 2u);
    EXPECT_EQ(Read32(wav, 24), 44100u);
    EXPECT_EQ(Read32(wav, 28), 44100u * channels * 2u);
    EXPECT_EQ(Read16(wav, 32), channels * 2u);
    EXPECT_EQ(Read16(wav, 34), 16u);
    EXPECT_EQ(wav.compare(36, 4, "data"), 0);
    const uint32_t dataBytes = Read32(wav, 40);
    // One second takes 44 blocks of 1024 frames, 45056 in all, which the renderer trims to 44100.
    // With two channels of two bytes that is 176400 bytes of data and a file of 176444.
    ASSERT_EQ(dataBytes, 44100u * channels * 2u); // exactly one second
    ASSERT_EQ(wav.size(), 44u + dataBytes);

    // Reads the first channel of an interleaved frame; the cast restores the sign.
    const auto sample = [&](size_t frame) { return static_cast<int16_t>(Read16(wav, 44 + frame * channels * 2)); };
    // The clip starts within the first blocks and plays at 0.5 for half a second.
    size_t first = 0;
    while (first < 44100 && sample(first) == 0)
        ++first;
    // Allows four blocks of delay. A silent file leaves first at 44100 and fails here, before the
    // reads below could run past the data.
    ASSERT_LT(first, 4096u);
    // Checked 100 frames in from each end of the clip, away from its edges. 0.5 * 32767 is
    // 16383.5, so rounding alone can move the result by one step.
    EXPECT_NEAR(sample(first + 100), 16384, 2);
    EXPECT_NEAR(sample(first + kClipFrames - 100), 16384, 2);
    // One block of slack follows the clip's end. The step of 301 shares no factor with 1024, so
    // the checks fall at varying places within the blocks.
    for (size_t frame = first + kClipFrames + 1024; frame < 44100; frame += 301)
        ASSERT_EQ(sample(frame), 0) << frame;
}

TEST_F(SceneAudioTest, RefusesBadOutputsClipsOutsideTheSceneFolderAndBadLengths)
{
    // The clip path climbs out of the folder, but the three direct calls below are refused for
    // their output or length before the scene is read.
    const std::string scene = WriteScene("../tone.wav");
    std::string error;
    EXPECT_FALSE(RenderSceneAudio({scene, m_Temp.Path(), 1.0f}, error));
    EXPECT_EQ(error, "the output path \"" + m_Temp.Path() + "\" is a directory");
    EXPECT_FALSE(RenderSceneAudio({scene, m_Temp.Join("missing/out.wav"), 1.0f}, error));
    // rfind from position 0 tests only the start of the message, because the system's error text
    // at its end varies.
    EXPECT_EQ(error.rfind("cannot write the output file", 0), 0u) << error;
    EXPECT_FALSE(RenderSceneAudio({scene, m_Temp.Join("out.wav"), 0.0f}, error));
    struct stat info;
    EXPECT_NE(stat(m_Temp.Join("out.wav").c_str(), &info), 0); // nothing was left behind

    // Here the output and length are valid, so the refusal comes from the clip's ".." part, found
    // after the objects are read but before they are activated.
    EXPECT_EQ(RunCommand({scene, m_Temp.Join("out.wav")}), 1);
    // The output check had already created this file to test writing, so its absence shows that
    // the probe was removed again.
    EXPECT_NE(stat(m_Temp.Join("out.wav").c_str(), &info), 0);
    EXPECT_EQ(RunCommand({scene}), 2);
    // strtod consumes nothing of "forever", which makes it a usage error rather than a render of
    // length 0.
    EXPECT_EQ(RunCommand({scene, m_Temp.Join("out.wav"), "forever"}), 2);
}
} // namespace
