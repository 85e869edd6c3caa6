#pragma once
// The kit's own records behind the public objects, shared by its .cpp files.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/fmod/FMOD.h"

namespace fmodkit
{
struct SystemImpl;
struct DSPImpl;
struct GroupImpl;
class KitOutput;

// PCM storage through the memory callbacks given to Memory_Initialize.
float* AllocatePcm(size_t floats, FMOD_MEMORY_TYPE type);
void FreePcm(float* pcm, FMOD_MEMORY_TYPE type);

struct ConnectionImpl : FMOD::DSPConnection
{
    DSPImpl* input = nullptr;
    DSPImpl* output = nullptr;
    float mix = 1.0f;
};

struct DSPImpl : FMOD::DSP
{
    SystemImpl* system = nullptr;
    FMOD_DSP_DESCRIPTION description{};
    FMOD_DSP_STATE state{};
    FMOD_DSP_TYPE type = FMOD_DSP_TYPE_UNKNOWN;
    std::vector<ConnectionImpl*> inputs; // owned here
    std::vector<ConnectionImpl*> outputs;
    GroupImpl* group = nullptr; // set on a group's head unit
    bool active = true;
    bool bypass = false;
    float parameters[16] = {};
    uint64_t pulledAt = 0; // the block clock + 1 of the last pull; 0 never
    std::vector<float> buffer;
    std::vector<float> scratch;
};

struct GroupImpl : FMOD::ChannelGroup
{
    SystemImpl* system = nullptr;
    std::string name;
    GroupImpl* parent = nullptr;
    std::vector<GroupImpl*> children;
    DSPImpl* head = nullptr; // the group's own unit: sums children and voices
    DSPImpl* top = nullptr;  // the last unit of the group's chain (head when nothing was added)
    float volume = 1.0f;
    float audibility = 1.0f;
    float pitch = 1.0f; // multiplies the rate of every voice under the group
    bool mute = false;
    bool paused = false;
};

struct SoundImpl : FMOD::Sound
{
    SystemImpl* system = nullptr;
    FMOD_MODE mode = 0;
    std::atomic<int> openState{FMOD_OPENSTATE_READY};
    FMOD_MEMORY_TYPE pcmType = FMOD_MEMORY_SAMPLEDATA;
    float* pcm = nullptr; // interleaved frames
    uint32_t frames = 0;
    int channels = 0;
    int frequency = 0;
    int bits = 16;
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCM16;
    uint32_t rawBytes = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0; // inclusive
    void* userData = nullptr;
    std::thread opener;
};

struct Voice
{
    uint64_t generation = 0; // 0: free
    bool ended = false;      // reached its end; END pending for the next update
    SoundImpl* sound = nullptr;
    DSPImpl* dsp = nullptr;
    GroupImpl* group = nullptr;
    double position = 0.0;
    float frequency = 0.0f;
    float volume = 1.0f;
    float pan = 0.0f;
    bool paused = false;
    bool mute = false;
    int priority = 128;
    FMOD_MODE mode = 0;
    int loopCount = 0;
    uint64_t startClock = 0, endClock = 0, pauseClock = 0;
    bool hasStart = false, hasEnd = false, hasPause = false;
    bool isVirtual = false;
    bool reportedVirtual = false;
    FMOD_CHANNEL_CALLBACK callback = nullptr;
    void* userData = nullptr;
    FMOD_VECTOR position3D{}, velocity3D{}, coneOrientation{0, 0, 1};
    float minDistance = 1.0f, maxDistance = 10000.0f;
    float coneInside = 360.0f, coneOutside = 360.0f, coneOutsideVolume = 1.0f;
    float spread = 0.0f, panLevel = 1.0f, dopplerLevel = 1.0f;
    // The distance attenuation the rolloff callback last answered (3D voices).
    float attenuation3D = 1.0f;
    FMOD_REVERB_CHANNELPROPERTIES reverb{};
};

struct ReverbImpl : FMOD::Reverb
{
    SystemImpl* system = nullptr;
    FMOD_VECTOR position{};
    float minDistance = 0.0f, maxDistance = 0.0f;
    FMOD_REVERB_PROPERTIES properties{};
    bool active = true;
    void* userData = nullptr;
};

struct SystemImpl : FMOD::System
{
    uint32_t index = 0; // in the live-system table
    std::recursive_mutex lock;
    FMOD_OUTPUTTYPE outputType = FMOD_OUTPUTTYPE_AUTODETECT;
    int driver = 0;
    int softwareChannels = 64;
    int sampleRate = 48000;
    FMOD_SOUND_FORMAT softwareFormat = FMOD_SOUND_FORMAT_PCM16;
    FMOD_DSP_RESAMPLER resampler = FMOD_DSP_RESAMPLER_LINEAR;
    unsigned int dspBufferLength = 1024;
    int dspBufferCount = 4;
    FMOD_SPEAKERMODE speakerMode = FMOD_SPEAKERMODE_STEREO;
    FMOD_FILE_OPENCALLBACK fileOpen = nullptr;
    FMOD_FILE_CLOSECALLBACK fileClose = nullptr;
    FMOD_FILE_READCALLBACK fileRead = nullptr;
    FMOD_FILE_SEEKCALLBACK fileSeek = nullptr;
    FMOD_SYSTEM_CALLBACK systemCallback = nullptr;
    FMOD_3D_ROLLOFFCALLBACK rolloffCallback = nullptr;
    float dopplerScale = 1.0f, distanceFactor = 1.0f, rolloffScale = 1.0f;
    FMOD_VECTOR listener[4]{};
    FMOD_VECTOR listenerVelocity[4]{}, listenerForward[4]{}, listenerUp[4]{};
    unsigned int streamBufferSize = 16384;
    bool initialized = false;
    std::vector<Voice> voices;
    GroupImpl* master = nullptr;
    DSPImpl* soundcard = nullptr; // pulls the master chain
    std::vector<GroupImpl*> groups;
    std::vector<DSPImpl*> dsps;
    std::vector<SoundImpl*> sounds;
    std::vector<ReverbImpl*> reverbs;
    uint64_t clock = 0;
    std::unique_ptr<KitOutput> output;
    std::atomic<bool> deviceListChanged{false};

    int OutputChannels() const;
    // Mixes one block into out (frames × OutputChannels floats). Locks.
    void MixBlock(float* out, unsigned int frames);
    Voice* FindVoice(const FMOD::Channel* handle);
    FMOD::Channel* HandleOf(size_t slot) const;
    void FreeVoice(Voice& voice);
    void StopVoice(Voice& voice, bool fireEnd);
    void Shutdown();
    GroupImpl* CreateGroup(const char* name);
    DSPImpl* CreateUnit(const char* name);
    void ReleaseUnit(DSPImpl* dsp);
};

// The system of a channel handle, or null.
SystemImpl* SystemOfHandle(const FMOD::Channel* handle);
// The system when it is live, else null (for the kit switches).
SystemImpl* LiveSystem(FMOD::System* system);
// True (once per pending failure) when a test asked init to fail.
bool ConsumeInitFailure();
// Waits while the kit switch holds non-blocking opens back.
void WaitWhileOpensHeld();

// Connects input → output with gain 1; answers the connection (owned by output).
ConnectionImpl* Connect(DSPImpl* output, DSPImpl* input);
void DisconnectAll(DSPImpl* dsp, bool inputs, bool outputs);

// Decoders: frames as interleaved floats. False with a reason on bad data.
struct DecodedPcm
{
    std::vector<float> samples;
    int channels = 0;
    int frequency = 0;
    int bits = 16;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCM16;
};
FMOD_RESULT DecodeWav(const uint8_t* data, size_t size, DecodedPcm& out);
FMOD_RESULT DecodeOgg(const uint8_t* data, size_t size, DecodedPcm& out);
// Most floats one decoded sound may hold (128 MB), so a small file cannot claim
// an unbounded buffer.
inline constexpr size_t kMaxDecodedFloats = size_t{1} << 25;
// Most bytes one sound file may have, for the sizes file callbacks report.
inline constexpr uint32_t kMaxFileBytes = uint32_t{1} << 28;
} // namespace fmodkit
