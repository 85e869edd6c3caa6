// The kit's system object: configuration, the live-system table behind the
// channel handles, the mixer and the update that raises channel callbacks.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Platform/fmod/KitInternal.h"
#include "Platform/fmod/KitSwitches.h"
#include "Platform/fmod/output/KitOutput.h"

namespace fmodkit
{
namespace
{
// The installed allocator pair, both set or both null. AllocatePcm and FreePcm look at it when
// called, so the pair in place when samples are freed must be the one that allocated them.
FMOD_MEMORY_ALLOCCALLBACK s_KitAlloc = nullptr;
FMOD_MEMORY_FREECALLBACK s_KitFree = nullptr;

// Must not exceed 64, because a channel handle has six bits for the system index, 0 to 63.
constexpr uint32_t kKitMaxSystems = 64;
// Guards the table of systems only. The voices and the graph of a system are guarded by that
// system's own recursive lock.
std::mutex s_KitSystemsLock;
SystemImpl* s_KitSystems[kKitMaxSystems] = {};
// Generations are unique across every system of the process, so a handle of a
// released system never matches a reused slot.
std::atomic<uint64_t> s_KitNextGeneration{1};

// Upper bound for the voice table and for the software channels. It keeps slot + 1 well inside the
// 16 bits a handle has for it.
constexpr int kKitMaxVoices = 4095;

// Channel handle: bits 0-15 slot + 1, 16-21 system index, 22-63 generation.
uintptr_t KitEncodeHandle(uint32_t system, size_t slot, uint64_t generation)
{
    // System 1, slot 0 and generation 3 give (3 << 22) | (1 << 16) | 1, which is 0xC10001. Because
    // of the + 1 a handle is never null, and low bits of zero can be refused as no slot. The
    // layout needs a 64-bit uintptr_t and is read back by FindVoice and SystemOfHandle.
    return (static_cast<uintptr_t>(generation) << 22) | (static_cast<uintptr_t>(system) << 16) |
           static_cast<uintptr_t>(slot + 1);
}
} // namespace

float* AllocatePcm(size_t floats, FMOD_MEMORY_TYPE type)
{
    // At least one float is requested, so a null result means failure and not an empty request.
    const size_t bytes = std::max<size_t>(floats, 1) * sizeof(float);
    if (s_KitAlloc != nullptr && bytes <= 0xFFFFFFFFu)
        return static_cast<float*>(s_KitAlloc(static_cast<unsigned int>(bytes), type, __FILE__));
    return static_cast<float*>(std::malloc(bytes));
}

void FreePcm(float* pcm, FMOD_MEMORY_TYPE type)
{
    // A sound whose open failed has no samples, and its release still comes through here. The null
    // check keeps such a pointer away from the user's callback.
    if (pcm == nullptr)
        return;
    if (s_KitFree != nullptr)
        s_KitFree(pcm, type, __FILE__);
    else
        std::free(pcm);
}

// The interleave width shared by all unit buffers and the block given to the output: channel c of
// frame k sits at k * width + c. setSpeakerMode is refused after init, so the width stays the same
// while the graph runs. Modes not listed mix as stereo.
int SystemImpl::OutputChannels() const
{
    switch (speakerMode)
    {
    case FMOD_SPEAKERMODE_MONO:
        return 1;
    case FMOD_SPEAKERMODE_QUAD:
        return 4;
    case FMOD_SPEAKERMODE_SURROUND:
        return 5;
    case FMOD_SPEAKERMODE_5POINT1:
        return 6;
    case FMOD_SPEAKERMODE_7POINT1:
        return 8;
    default:
        return 2;
    }
}

// Reads the generation from the slot, so it must be called while the voice is live. After
// FreeVoice the same slot would give a different handle.
FMOD::Channel* SystemImpl::HandleOf(size_t slot) const
{
    return reinterpret_cast<FMOD::Channel*>(KitEncodeHandle(index, slot, voices[slot].generation));
}

// Resolves the slot and generation of a handle and gives null for a stale one. The system index is
// not compared here; SystemOfHandle uses it to find the system. The returned pointer refers to a
// slot that can be reused, so it should be used under the system's lock.
Voice* SystemImpl::FindVoice(const FMOD::Channel* handle)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    const size_t slot = (value & 0xFFFF);
    if (slot == 0 || slot > voices.size())
        return nullptr;
    Voice& voice = voices[slot - 1];
    // Handle 0xC10001 has low bits 1, so it names slot 0, and it matches only while that slot
    // still holds generation 3. Generation 0 marks a free slot and never matches.
    if (voice.generation == 0 || (voice.generation & ((uint64_t{1} << 42) - 1)) != (value >> 22))
        return nullptr;
    return &voice;
}

void SystemImpl::FreeVoice(Voice& voice)
{
    // Resetting the whole record puts the generation back to 0, which is how KitStartVoice
    // recognises a free slot.
    voice = Voice{};
}

// Fires END (on this thread) before the slot is freed; the callback may touch
// other voices, and this handle answers FMOD_ERR_INVALID_HANDLE afterwards.
void SystemImpl::StopVoice(Voice& voice, bool fireEnd)
{
    // The slot is worked out from the address, so the argument must be an element of this system's
    // voice table and not a copy.
    const size_t slot = static_cast<size_t>(&voice - voices.data());
    FMOD::Channel* handle = HandleOf(slot);
    const FMOD_CHANNEL_CALLBACK callback = voice.callback;
    const uint64_t generation = voice.generation;
    // Cleared before the call, so a callback that stops the same channel again does not receive
    // END twice. The generation saved above then shows whether the slot still belongs to this
    // voice.
    voice.callback = nullptr;
    if (fireEnd && callback != nullptr)
        callback(handle, FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
    // The callback may have stopped it already or reused nothing: free only our slot.
    if (voices[slot].generation == generation)
        FreeVoice(voices[slot]);
}

// The output is the unit that reads, the input the one that is read. The connection is entered in
// both units' lists, so removing it means taking it out of both, as DisconnectAll does.
ConnectionImpl* Connect(DSPImpl* output, DSPImpl* input)
{
    auto* connection = new ConnectionImpl();
    connection->input = input;
    connection->output = output;
    output->inputs.push_back(connection);
    input->outputs.push_back(connection);
    return connection;
}

// Deletes the chosen connections of a unit. Each one is first taken out of the neighbour's list,
// because KitPull would otherwise follow a deleted connection in the next block. Callers must keep
// the mixer out with the system lock.
void DisconnectAll(DSPImpl* dsp, bool inputs, bool outputs)
{
    if (inputs)
    {
        for (ConnectionImpl* connection : dsp->inputs)
        {
            auto& list = connection->input->outputs;
            list.erase(std::remove(list.begin(), list.end(), connection), list.end());
            delete connection;
        }
        dsp->inputs.clear();
    }
    if (outputs)
    {
        // Walks a copy, so the erasing below cannot disturb the iteration, even for a unit
        // connected to itself.
        std::vector<ConnectionImpl*> copy = dsp->outputs;
        for (ConnectionImpl* connection : copy)
        {
            auto& list = connection->output->inputs;
            list.erase(std::remove(list.begin(), list.end(), connection), list.end());
            delete connection;
        }
        dsp->outputs.clear();
    }
}

// The new unit belongs to the system's list from here on, until ReleaseUnit or Shutdown deletes
// it. It is connected to nothing, so it stays silent until it is linked or played by a voice.
DSPImpl* SystemImpl::CreateUnit(const char* name)
{
    auto* dsp = new DSPImpl();
    dsp->system = this;
    // snprintf cuts a long name to the array and always terminates it.
    std::snprintf(dsp->description.name, sizeof(dsp->description.name), "%s", name);
    // Lets a DSP callback, which is given only the state, find its way back to the unit.
    dsp->state.instance = dsp;
    dsps.push_back(dsp);
    return dsp;
}

// The order matters: the unit is unlinked and taken off the list first, then voices that play it
// are freed, so nothing refers to it when its release callback runs. The callback comes before the
// delete because it is given the unit's state. The freed voices get no END callback.
void SystemImpl::ReleaseUnit(DSPImpl* dsp)
{
    DisconnectAll(dsp, true, true);
    dsps.erase(std::remove(dsps.begin(), dsps.end(), dsp), dsps.end());
    for (Voice& voice : voices)
        if (voice.generation != 0 && voice.dsp == dsp)
            FreeVoice(voice);
    if (dsp->description.release != nullptr)
        dsp->description.release(&dsp->state);
    delete dsp;
}

// The head is the unit that collects the group's voices and child groups; the top is the one a
// parent reads from. They start as the same unit. The link from head back to group is how KitPull
// knows whose voices to mix.
GroupImpl* SystemImpl::CreateGroup(const char* name)
{
    auto* group = new GroupImpl();
    group->system = this;
    group->name = name != nullptr ? name : "";
    group->head = CreateUnit("ChannelGroup");
    group->head->group = group;
    group->top = group->head;
    groups.push_back(group);
    return group;
}

namespace
{
float KitSourceSample(const SoundImpl& sound, uint32_t frame, int channel)
{
    // Samples are interleaved: in a stereo sound, channel 1 of frame 10 is sample 21. The cast
    // comes first so that the product of a long sound does not overflow 32 bits.
    return sound.pcm[static_cast<size_t>(frame) * sound.channels + channel];
}

// A pause on any ancestor silences the voice, so the walk goes all the way up to the group without
// a parent.
bool KitGroupPaused(const GroupImpl* group)
{
    for (; group != nullptr; group = group->parent)
        if (group->paused)
            return true;
    return false;
}

// A group's pitch scales the rate of every voice under it, through every
// group up to the master.
double KitGroupPitch(const GroupImpl* group)
{
    double pitch = 1.0;
    // Pitches multiply: a group at 1.5 under a parent at 2.0, with the master at 1.0, plays its
    // voices at 3.0 times their rate.
    for (; group != nullptr; group = group->parent)
        pitch *= group->pitch;
    return pitch;
}

// Declared ahead because the two call each other: a pull mixes the voices of a group, and a voice
// that plays a unit pulls that unit.
void KitPull(SystemImpl& system, DSPImpl* dsp, unsigned int frames, uint64_t blockClock, int depth);

// Moves a voice's schedule on to the given DSP clock: false before its start,
// from its pause on and once it has ended (which sets voice.ended), true where
// it sounds.
bool KitVoiceSoundsAt(Voice& voice, uint64_t clock)
{
    if (voice.hasStart && clock < voice.startClock)
        return false;
    // The end is tested before the pause, so a voice that is already paused still ends when its
    // end clock passes.
    if (voice.hasEnd && clock >= voice.endClock)
    {
        voice.ended = true;
        return false;
    }
    if (voice.hasPause && clock >= voice.pauseClock)
    {
        // A scheduled pause takes effect once. If it stayed set, a voice resumed later would be
        // paused again on its next frame.
        voice.hasPause = false;
        voice.paused = true;
    }
    return !voice.paused;
}

// The gains a voice's samples get on the left, right and every other output
// channel, fixed for a block. The 2D share pans by the voice's pan; a 3D
// voice's 3D share (its pan level) is attenuated by distance and panned by the
// source's direction in the listener's frame, its right-hand component, which
// a spread narrows toward the centre (360 degrees: both ears alike). Both
// shares use the same law: the far side loses what the pan leans away.
struct VoiceGains
{
    float left, right, other;
};

VoiceGains KitVoiceGains(const SystemImpl& system, const Voice& voice)
{
    const auto balance = [](float pan, float& left, float& right)
    {
        // Only the side the pan leans away from is lowered: a pan of 0.5 gives left 0.5 and right
        // 1.0, and the centre gives 1.0 on both.
        left = pan <= 0.0f ? 1.0f : 1.0f - pan;
        right = pan >= 0.0f ? 1.0f : 1.0f + pan;
    };
    float left2D = 1.0f, right2D = 1.0f;
    balance(voice.pan, left2D, right2D);
    if ((voice.mode & FMOD_3D) == 0)
        return {voice.volume * left2D, voice.volume * right2D, voice.volume};

    // The listener's right: up x forward (y up, z forward, x right); a
    // listener that never set its orientation faces +z with +y up.
    FMOD_VECTOR forward = system.listenerForward[0];
    FMOD_VECTOR up = system.listenerUp[0];
    if (forward.x == 0.0f && forward.y == 0.0f && forward.z == 0.0f)
        forward = {0.0f, 0.0f, 1.0f};
    if (up.x == 0.0f && up.y == 0.0f && up.z == 0.0f)
        up = {0.0f, 1.0f, 0.0f};
    // The cross product of up and forward. With up (0, 1, 0) and forward (0, 0, 1) it gives (1, 0,
    // 0), so +x is heard on the right. Its length is divided out below, so the two vectors need
    // not be normalised.
    const float rx = up.y * forward.z - up.z * forward.y;
    const float ry = up.z * forward.x - up.x * forward.z;
    const float rz = up.x * forward.y - up.y * forward.x;
    const float rightLength = std::sqrt(rx * rx + ry * ry + rz * rz);
    const FMOD_VECTOR& at = voice.position3D;
    const FMOD_VECTOR& ears = system.listener[0];
    const float dx = at.x - ears.x, dy = at.y - ears.y, dz = at.z - ears.z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    float pan3D = 0.0f;
    // The cosine between the source's direction and the listener's right. A source at (3, 0, 4)
    // from a default listener is 5 away and pans to 0.6. A source at the listener's own position,
    // or an up parallel to forward, would divide by zero and stays centred.
    if (distance > 0.0f && rightLength > 0.0f)
        pan3D = std::clamp((dx * rx + dy * ry + dz * rz) / (distance * rightLength), -1.0f, 1.0f);
    // A spread of 180 degrees halves the pan, so 0.6 becomes 0.3, and 360 brings it to the centre.
    pan3D *= 1.0f - std::clamp(voice.spread, 0.0f, 360.0f) / 360.0f;
    float left3D = 1.0f, right3D = 1.0f;
    balance(pan3D, left3D, right3D);

    // The level divides the volume between the two shares. At level 1, volume 1, attenuation 0.5
    // and a 3D pan of 0.6, left gets 0.5 * 0.4 = 0.2, and right and the other channels get 0.5.
    const float level = std::clamp(voice.panLevel, 0.0f, 1.0f);
    const float share2D = voice.volume * (1.0f - level);
    const float share3D = voice.volume * level * voice.attenuation3D;
    return {share2D * left2D + share3D * left3D, share2D * right2D + share3D * right3D, share2D + share3D};
}

// A voice that plays a unit: the unit runs only in blocks where the voice
// sounds (started, not paused), and its output goes through the voice's
// gain, pan and gating frame by frame, like a sound's samples.
void KitMixUnitVoice(SystemImpl& system, Voice& voice, float* out, unsigned int frames, uint64_t blockClock, int depth)
{
    const int outChannels = system.OutputChannels();
    if (KitGroupPaused(voice.group))
        return;
    // A unit makes a whole block at once, so the schedule is walked first and noted per frame. The
    // samples of frames in which the voice is not sounding are dropped afterwards.
    std::vector<uint8_t> sounding(frames, 0);
    bool any = false;
    for (unsigned int i = 0; i < frames && !voice.ended; ++i)
    {
        if (!KitVoiceSoundsAt(voice, blockClock + i))
            continue;
        sounding[i] = 1;
        any = true;
    }
    if (!any)
        return;
    // Pulled even when the voice is virtual or muted, so that the unit's own state moves on and it
    // does not resume from an old point when it becomes audible.
    KitPull(system, voice.dsp, frames, blockClock, depth + 1);
    if (voice.isVirtual || voice.mute)
        return;
    const VoiceGains gains = KitVoiceGains(system, voice);
    const float* unit = voice.dsp->buffer.data();
    for (unsigned int i = 0; i < frames; ++i)
    {
        if (sounding[i] == 0)
            continue;
        for (int c = 0; c < outChannels; ++c)
        {
            const size_t at = static_cast<size_t>(i) * outChannels + c;
            const float gain =
                outChannels == 1 ? gains.other : (c == 0 ? gains.left : (c == 1 ? gains.right : gains.other));
            out[at] += unit[at] * gain;
        }
    }
}

// Adds one source frame (already interpolated per channel by the caller when
// read through value) to an output frame at the voice's gains.
inline void KitAddFrameSample(float* frame, int outChannels, int sourceChannels, int c, float value,
                              const VoiceGains& gains)
{
    // A mono output takes the average of the source channels: stereo samples 0.4 and 0.8 give 0.6,
    // before the gain. Pan does not apply.
    if (outChannels == 1)
        frame[0] += value * gains.other / static_cast<float>(sourceChannels);
    else if (sourceChannels == 1)
    {
        // A mono source feeds every output channel, panned on the first two and at the plain gain
        // on the rest.
        frame[0] += value * gains.left;
        frame[1] += value * gains.right;
        for (int o = 2; o < outChannels; ++o)
            frame[o] += value * gains.other;
    }
    else
    {
        // Source channel c goes to output channel c, and surplus channels fold back. With six
        // source channels on stereo, 0, 2 and 4 go left and 1, 3 and 5 go right.
        const int o = c % outChannels;
        frame[o] += value * (o == 0 ? gains.left : (o == 1 ? gains.right : gains.other));
    }
}

// Four floats handled as one value, through the vector extension of GCC and Clang.
typedef float KitLanes __attribute__((vector_size(16)));

// Adds n consecutive source frames from `first` on to n output frames: the
// voice steps one whole source frame per output frame, so every sample is
// read as it is stored.
void KitAddStraightRun(const SoundImpl& sound, uint32_t first, unsigned int n, float* out, int outChannels,
                       const VoiceGains& gains)
{
    const int channels = sound.channels;
    const float* source = sound.pcm + static_cast<size_t>(first) * channels;
    // The sound's samples and the block never overlap; size_t indices and the
    // promise let the compiler vectorise the two common layouts.
    if (outChannels == 2 && (channels == 1 || channels == 2))
    {
        float* __restrict to = out;
        const float* __restrict from = source;
        const float left = gains.left, right = gains.right;
        const size_t count = n;
        // Two frames (four output samples) at a time.
        const KitLanes gains4 = {left, right, left, right};
        size_t k = 0;
        // Loads and stores go through memcpy because the addresses need not be 16-byte aligned,
        // which a direct access through KitLanes would require.
        const auto addLanes = [&](size_t at, const KitLanes& samples)
        {
            KitLanes sum;
            std::memcpy(&sum, to + at, sizeof(sum));
            sum += samples * gains4;
            std::memcpy(to + at, &sum, sizeof(sum));
        };
        if (channels == 1)
            for (; k + 2 <= count; k += 2)
                addLanes(2 * k, KitLanes{from[k], from[k], from[k + 1], from[k + 1]});
        else
            for (; k + 2 <= count; k += 2)
            {
                KitLanes samples;
                std::memcpy(&samples, from + 2 * k, sizeof(samples));
                addLanes(2 * k, samples);
            }
        // An odd count leaves one frame for this loop: with 5 frames the pairs cover 0 to 3, and
        // frame 4 is added here.
        for (; k < count; ++k)
        {
            const float a = channels == 1 ? from[k] : from[2 * k];
            const float b = channels == 1 ? from[k] : from[2 * k + 1];
            to[2 * k] += a * left;
            to[2 * k + 1] += b * right;
        }
        return;
    }
    for (unsigned int k = 0; k < n; ++k)
        for (int c = 0; c < channels; ++c)
            KitAddFrameSample(out + static_cast<size_t>(k) * outChannels, outChannels, channels, c,
                              source[static_cast<size_t>(k) * channels + c], gains);
}

// After the frame at the voice's position was read and the position moved on:
// a looping voice wraps back into its loop (counting the loop down), and a
// voice past its sound's last frame has ended.
inline void KitWrapVoice(Voice& voice, const SoundImpl& sound, bool looping, uint32_t loopEnd)
{
    if (looping && voice.position > static_cast<double>(loopEnd) + 1e-9 &&
        voice.position >= static_cast<double>(loopEnd) + 1.0)
    {
        // The length of the loop with both ends included. With a loop from 100 to 199 the span is
        // 100, and a position of 200.5 goes back to 100.5, keeping its fraction. Subtracting
        // repeatedly covers a step longer than the loop.
        const double span = static_cast<double>(loopEnd) + 1.0 - sound.loopStart;
        while (voice.position >= static_cast<double>(loopEnd) + 1.0 && span > 0.0)
        {
            voice.position -= span;
            // A negative count is never lowered, so the voice loops for ever. A count of 2 jumps
            // back twice, which plays the loop three times; at 0 the voice plays on to the end of
            // the sound.
            if (voice.loopCount > 0)
                --voice.loopCount;
            if (voice.loopCount == 0)
                break;
        }
    }
    if (voice.position >= static_cast<double>(sound.frames))
        voice.ended = true;
}

// Mixes frames [i, j) of a block in which the voice sounds throughout: one
// pass over the run, in straight stretches where the voice steps whole source
// frames, frame by frame with interpolation otherwise.
void KitMixSoundingRun(Voice& voice, SoundImpl& sound, float* out, int outChannels, unsigned int i, unsigned int j,
                       double step, bool silent, const VoiceGains& gains)
{
    while (i < j && !voice.ended)
    {
        // Worked out again on each pass, because the loop count may have reached 0 within this
        // run, after which the loop end no longer applies.
        const bool looping = (voice.mode & FMOD_LOOP_NORMAL) != 0 && voice.loopCount != 0;
        const uint32_t loopEnd = std::min(sound.loopEnd, sound.frames - 1);
        // Written as a negation so that a position that is not a number is caught too, before it
        // is converted to an index.
        if (!(voice.position >= 0.0) || voice.position >= static_cast<double>(sound.frames))
        {
            // A position outside the sound (set past its end) has nothing to read.
            voice.ended = true;
            break;
        }
        const uint32_t i0 = static_cast<uint32_t>(voice.position);
        const double frac = voice.position - i0;
        // With a step of exactly 1 and no fraction no interpolation is needed, so a whole stretch
        // can be added at once.
        if (step == 1.0 && frac == 0.0)
        {
            // Up to the loop's end (or the sound's), where the position wraps or ends.
            const uint32_t last = looping ? loopEnd : sound.frames - 1;
            // From frame 10 with a last frame of 99, 90 frames are left to read. A position
            // already beyond the loop end reads a single frame, and KitWrapVoice then brings it
            // back into the loop.
            const uint32_t reach = i0 <= last ? last - i0 + 1 : 1;
            const unsigned int n = std::min<unsigned int>(j - i, reach);
            if (!silent)
                KitAddStraightRun(sound, i0, n, out + static_cast<size_t>(i) * outChannels, outChannels, gains);
            voice.position += static_cast<double>(n);
            i += n;
            KitWrapVoice(voice, sound, looping, loopEnd);
            continue;
        }
        // The neighbour for the interpolation. At the loop's end it is the loop's first frame, so
        // the join is smooth; at the end of the sound there is none, and the last frame fades
        // toward 0.
        uint32_t i1 = i0 + 1;
        bool hasNext = true;
        if (i1 > (looping ? loopEnd : sound.frames - 1))
        {
            if (looping)
                i1 = sound.loopStart;
            else
                hasNext = false;
        }
        if (!silent)
        {
            float* frame = out + static_cast<size_t>(i) * outChannels;
            for (int c = 0; c < sound.channels; ++c)
            {
                const float a = KitSourceSample(sound, i0, c);
                const float b = hasNext ? KitSourceSample(sound, i1, c) : 0.0f;
                // Linear interpolation: between 0.4 and 0.8 a fraction of 0.25 gives 0.5.
                const float value = frac == 0.0 ? a : static_cast<float>(a + (b - a) * frac);
                KitAddFrameSample(frame, outChannels, sound.channels, c, value, gains);
            }
        }
        // Advances even when the voice is silent, so that a virtual or muted voice keeps its place
        // in time and still ends when it should.
        voice.position += step;
        ++i;
        KitWrapVoice(voice, sound, looping, loopEnd);
    }
}

// Mixes one voice's block into out, sample-exactly against the DSP clock. The
// schedule (start, pause, end) splits the block into runs; within a run the
// voice sounds on every frame, so the run is mixed in one pass.
void KitMixVoice(SystemImpl& system, Voice& voice, float* out, unsigned int frames, uint64_t blockClock, int depth)
{
    // A voice that has a unit and no sound takes its samples from the unit. Position, rate and
    // loop settings play no part there.
    if (voice.sound == nullptr && voice.dsp != nullptr)
    {
        KitMixUnitVoice(system, voice, out, frames, blockClock, depth);
        return;
    }
    const int outChannels = system.OutputChannels();
    const bool groupPaused = KitGroupPaused(voice.group);
    SoundImpl* sound = voice.sound;
    const bool silent = voice.isVirtual || voice.mute;
    const VoiceGains gains = KitVoiceGains(system, voice);
    // Source frames per output frame: a 44100 Hz sound on a 48000 Hz mix steps 0.91875, and twice
    // that under a group pitch of 2.
    const double step = system.sampleRate > 0
                            ? voice.frequency * KitGroupPitch(voice.group) / static_cast<double>(system.sampleRate)
                            : 0.0;
    const bool playable = !groupPaused && sound != nullptr && sound->frames != 0;
    unsigned int i = 0;
    while (i < frames && !voice.ended)
    {
        // The schedule is asked first, also when the voice cannot play. A voice in a paused group
        // therefore still reaches its scheduled pause and its end, while its position stands
        // still.
        if (!KitVoiceSoundsAt(voice, blockClock + i) || !playable)
        {
            ++i;
            continue;
        }
        // Sounding here, it sounds up to the first of its pause, its end and
        // the block's end.
        uint64_t limit = blockClock + frames;
        if (voice.hasEnd)
            limit = std::min(limit, voice.endClock);
        if (voice.hasPause)
            limit = std::min(limit, voice.pauseClock);
        // In a block of 512 frames from clock 1000 with an end clock of 1200, the run stops at
        // frame 200, and the next test marks the voice as ended. The voice was found sounding at
        // i, so the limit lies beyond i and the loop moves forward.
        const auto j = static_cast<unsigned int>(limit - blockClock);
        KitMixSoundingRun(voice, *sound, out, outChannels, i, j, step, silent, gains);
        i = j;
    }
}

// Pulls a unit: sums its inputs with their mix gains, its group's voices and
// volume, then runs its read callback. The result is in dsp->buffer.
void KitPull(SystemImpl& system, DSPImpl* dsp, unsigned int frames, uint64_t blockClock, int depth)
{
    const int channels = system.OutputChannels();
    const size_t count = static_cast<size_t>(frames) * channels;
    // A unit read by two others (a dry path around an effect) runs once per
    // block: its voices advance once and both readers get the same block.
    if (dsp->pulledAt == blockClock + 1 && dsp->buffer.size() == count)
        return;
    // Stored as the clock plus one, so the block at clock 0 is stamped 1 and differs from a stamp
    // of 0.
    dsp->pulledAt = blockClock + 1;
    dsp->buffer.assign(count, 0.0f);
    if (depth > 64)
        return; // a cycle in the graph: silence instead of recursion without end
    for (ConnectionImpl* connection : dsp->inputs)
    {
        DSPImpl* input = connection->input;
        // The input's buffer is complete when the call returns, and it has the same size because
        // every unit uses the output width.
        KitPull(system, input, frames, blockClock, depth + 1);
        const float mix = connection->mix;
        for (size_t i = 0; i < count; ++i)
            dsp->buffer[i] += input->buffer[i] * mix;
    }
    // Only the head unit of a group gets here. Child groups have already been added as inputs, so
    // the volume below scales them together with the group's own voices: 0.5 inside 0.5 is heard
    // at 0.25.
    if (GroupImpl* group = dsp->group)
    {
        for (Voice& voice : system.voices)
            if (voice.generation != 0 && !voice.ended && voice.group == group)
                KitMixVoice(system, voice, dsp->buffer.data(), frames, blockClock, depth);
        const float volume = group->mute ? 0.0f : group->volume;
        // Muting acts on the finished sum, so the voices below a muted group have already advanced
        // for this block.
        if (volume != 1.0f)
            for (float& sample : dsp->buffer)
                sample *= volume;
    }
    if (dsp->description.read != nullptr && dsp->active && !dsp->bypass)
    {
        // The output starts as a copy of the input: a read callback that
        // leaves it untouched passes the block through rather than silencing
        // it or replaying an old block.
        dsp->scratch.assign(dsp->buffer.begin(), dsp->buffer.end());
        dsp->description.read(&dsp->state, dsp->buffer.data(), dsp->scratch.data(), frames, channels, channels);
        // The callback reads from buffer and writes to scratch. The swap puts its result where the
        // readers of this unit look, without another copy.
        dsp->buffer.swap(dsp->scratch);
    }
}

// Real voices are the most important ones (lower priority value first, older
// first among equals); the rest run virtual: they advance but stay silent.
void KitAssignRealVoices(SystemImpl& system)
{
    std::vector<size_t> live;
    for (size_t i = 0; i < system.voices.size(); ++i)
        if (system.voices[i].generation != 0 && !system.voices[i].ended)
            live.push_back(i);
    std::stable_sort(live.begin(), live.end(),
                     [&](size_t a, size_t b)
                     {
                         const Voice& va = system.voices[a];
                         const Voice& vb = system.voices[b];
                         if (va.priority != vb.priority)
                             return va.priority < vb.priority;
                         // The lower generation was started earlier. Generations differ between
                         // live voices, so the order is the same from block to block and equal
                         // voices do not take turns at being silent.
                         return va.generation < vb.generation;
                     });
    for (size_t rank = 0; rank < live.size(); ++rank)
        system.voices[live[rank]].isVirtual = static_cast<int>(rank) >= system.softwareChannels;
}
} // namespace

// Produces one interleaved block, and out must have room for frames times the output width. The
// lock is held for the whole block, so changes made through the API under that lock fall between
// blocks.
void SystemImpl::MixBlock(float* out, unsigned int frames)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    const size_t count = static_cast<size_t>(frames) * OutputChannels();
    // Before init and after shutdown the block is silence, and the clock does not move.
    if (!initialized || soundcard == nullptr)
    {
        std::fill(out, out + count, 0.0f);
        return;
    }
    // Ranks are given before the pull, as the mixing below reads isVirtual to decide which voices
    // are heard.
    KitAssignRealVoices(*this);
    KitPull(*this, soundcard, frames, clock, 0);
    std::copy(soundcard->buffer.begin(), soundcard->buffer.begin() + static_cast<ptrdiff_t>(count), out);
    // Moved on after the mix: during the pull, the clock is that of the block's first frame, on
    // which the voice schedules and the pulledAt stamps rely.
    clock += frames;
}

// Takes the system back to its state before init, but keeps its sounds, settings and slot in the
// table. It can be called again or on a system that never started, since it then finds nothing to
// free.
void SystemImpl::Shutdown()
{
    // Stopped before the lock is taken. MixBlock needs the same lock, so waiting here for a mixing
    // thread while holding it could never end.
    if (output)
    {
        output->Stop();
        output.reset();
    }
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Voices go first, while their groups and units still exist, because the END callbacks may use
    // them.
    for (Voice& voice : voices)
        if (voice.generation != 0)
            StopVoice(voice, true);
    voices.clear();
    // Groups do not own their units. The heads are in the system's unit list and are deleted by
    // the loop below.
    for (GroupImpl* group : groups)
        delete group;
    groups.clear();
    while (!dsps.empty())
    {
        DSPImpl* dsp = dsps.back();
        // Taken off the list before its release callback runs, so the loop does not depend on
        // iterators the callback might disturb.
        dsps.pop_back();
        DisconnectAll(dsp, true, true);
        if (dsp->description.release != nullptr)
            dsp->description.release(&dsp->state);
        delete dsp;
    }
    for (ReverbImpl* reverb : reverbs)
        delete reverb;
    reverbs.clear();
    master = nullptr;
    soundcard = nullptr;
    initialized = false;
}
} // namespace fmodkit

using fmodkit::SystemImpl;

namespace
{
SystemImpl* KitSelf(FMOD::System* system)
{
    return static_cast<SystemImpl*>(system);
}
} // namespace

namespace fmodkit
{
// Uses only the index bits of the handle, so a stale handle can still give a system. Whether the
// channel is live is settled by FindVoice on that system.
SystemImpl* SystemOfHandle(const FMOD::Channel* handle)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    const uint32_t index = static_cast<uint32_t>((value >> 16) & 0x3F);
    std::lock_guard<std::mutex> guard(s_KitSystemsLock);
    return index < kKitMaxSystems ? s_KitSystems[index] : nullptr;
}

// Compares the address with the table and never reads through it, so it can be asked about a
// pointer whose system has already been released.
SystemImpl* LiveSystem(FMOD::System* system)
{
    std::lock_guard<std::mutex> guard(s_KitSystemsLock);
    for (SystemImpl* live : s_KitSystems)
        if (live != nullptr && live == system)
            return live;
    return nullptr;
}
} // namespace fmodkit

const char* FMOD_ErrorString(FMOD_RESULT result)
{
    switch (result)
    {
    case FMOD_OK:
        return "No errors.";
    case FMOD_ERR_CHANNEL_ALLOC:
        return "Error trying to allocate a channel.";
    case FMOD_ERR_FILE_BAD:
        return "Error loading file.";
    case FMOD_ERR_FILE_COULDNOTSEEK:
        return "The file could not be moved to the position asked for.";
    case FMOD_ERR_FILE_EOF:
        return "End of file unexpectedly reached while trying to read essential data (truncated data?).";
    case FMOD_ERR_FILE_NOTFOUND:
        return "File not found.";
    case FMOD_ERR_FORMAT:
        return "Unsupported file or audio format.";
    case FMOD_ERR_INITIALIZED:
        return "Cannot call this command after System::init.";
    case FMOD_ERR_INTERNAL:
        return "An error occurred that wasn't supposed to.";
    case FMOD_ERR_INVALID_HANDLE:
        return "An invalid object handle was used.";
    case FMOD_ERR_INVALID_PARAM:
        return "An invalid parameter was passed to this function.";
    case FMOD_ERR_MEMORY:
        return "Not enough memory or resources.";
    case FMOD_ERR_NOTREADY:
        return "Operation could not be performed because specified sound/DSP connection is not ready.";
    case FMOD_ERR_OUTPUT_INIT:
        return "Error initializing output device.";
    case FMOD_ERR_UNINITIALIZED:
        return "This command failed because System::init or System::setDriver was not called.";
    case FMOD_ERR_UNSUPPORTED:
        return "A command issued was not supported by this object.";
    default:
        // Codes from 0 to 95 without a text of their own get a general answer, and values outside
        // that range are reported as unknown.
        return static_cast<int>(result) >= 0 && static_cast<int>(result) <= 95 ? "Error." : "Unknown error.";
    }
}

namespace FMOD
{
FMOD_RESULT Memory_Initialize(void* /*poolmem*/, int /*poollen*/, FMOD_MEMORY_ALLOCCALLBACK useralloc,
                              FMOD_MEMORY_REALLOCCALLBACK /*userrealloc*/, FMOD_MEMORY_FREECALLBACK userfree,
                              FMOD_MEMORY_TYPE /*memtypeflags*/)
{
    // Both callbacks or neither: memory from one allocator must not be freed by another. Passing
    // two nulls goes back to malloc and free.
    if ((useralloc == nullptr) != (userfree == nullptr))
        return FMOD_ERR_INVALID_PARAM;
    fmodkit::s_KitAlloc = useralloc;
    fmodkit::s_KitFree = userfree;
    return FMOD_OK;
}

FMOD_RESULT System_Create(System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *system = nullptr;
    auto* impl = new (std::nothrow) SystemImpl();
    if (impl == nullptr)
        return FMOD_ERR_MEMORY;
    // Held from the search until the slot is filled, so two threads creating systems cannot take
    // the same one.
    std::lock_guard<std::mutex> guard(fmodkit::s_KitSystemsLock);
    for (uint32_t i = 0; i < fmodkit::kKitMaxSystems; ++i)
    {
        if (fmodkit::s_KitSystems[i] == nullptr)
        {
            fmodkit::s_KitSystems[i] = impl;
            impl->index = i;
            *system = impl;
            return FMOD_OK;
        }
    }
    // All 64 slots are taken. The system cannot be used without an index, because its channel
    // handles would not lead back to it.
    delete impl;
    return FMOD_ERR_MEMORY;
}

FMOD_RESULT Debug_SetLevel(FMOD_DEBUGLEVEL /*level*/)
{
    return FMOD_ERR_UNSUPPORTED;
}

FMOD_RESULT Debug_GetLevel(FMOD_DEBUGLEVEL* /*level*/)
{
    return FMOD_ERR_UNSUPPORTED;
}

// Shuts down the mixer, waits for running opens, releases the sounds and then gives up the table
// slot. The slot is cleared before the delete, so LiveSystem and SystemOfHandle no longer give out
// this system. Sounds of this system are invalid afterwards as well.
FMOD_RESULT System::release()
{
    SystemImpl* self = KitSelf(this);
    self->Shutdown();
    // Opens still running finish first: they read through this system.
    for (fmodkit::SoundImpl* sound : std::vector<fmodkit::SoundImpl*>(self->sounds))
        if (sound->opener.joinable())
            sound->opener.join();
    {
        std::lock_guard<std::recursive_mutex> guard(self->lock);
        // Walks a copy because each release removes its sound from the list. The release takes the
        // same lock again, which the recursive mutex allows.
        for (fmodkit::SoundImpl* sound : std::vector<fmodkit::SoundImpl*>(self->sounds))
            sound->release();
    }
    {
        std::lock_guard<std::mutex> guard(fmodkit::s_KitSystemsLock);
        fmodkit::s_KitSystems[self->index] = nullptr;
    }
    delete self;
    return FMOD_OK;
}

FMOD_RESULT System::setOutput(FMOD_OUTPUTTYPE output)
{
    SystemImpl* self = KitSelf(this);
    std::lock_guard<std::recursive_mutex> guard(self->lock);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    if (output < FMOD_OUTPUTTYPE_AUTODETECT || output > FMOD_OUTPUTTYPE_WAVWRITER_NRT)
        return FMOD_ERR_INVALID_PARAM;
    self->outputType = output;
    return FMOD_OK;
}

FMOD_RESULT System::getOutput(FMOD_OUTPUTTYPE* output)
{
    if (output == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *output = KitSelf(this)->outputType;
    return FMOD_OK;
}

FMOD_RESULT System::getNumDrivers(int* numdrivers)
{
    if (numdrivers == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* self = KitSelf(this);
    // Outputs without a device report one driver, so that a caller who looks for a driver before
    // init finds one.
    if (self->outputType == FMOD_OUTPUTTYPE_NOSOUND || self->outputType == FMOD_OUTPUTTYPE_NOSOUND_NRT ||
        self->outputType == FMOD_OUTPUTTYPE_WAVWRITER || self->outputType == FMOD_OUTPUTTYPE_WAVWRITER_NRT)
    {
        *numdrivers = 1;
        return FMOD_OK;
    }
    // A negative fake count means that none is set, and the real device list is used. A fake count
    // of 0 is passed on and stands for a machine without devices.
    const int fake = FMODKit::FakeDriverCount();
    *numdrivers = fake >= 0 ? fake : static_cast<int>(fmodkit::DeviceOutputNames().size());
    return FMOD_OK;
}

FMOD_RESULT System::getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid)
{
    int count = 0;
    getNumDrivers(&count);
    if (id < 0 || id >= count)
        return FMOD_ERR_INVALID_PARAM;
    if (name != nullptr && namelen > 0)
    {
        std::string text = "Driver " + std::to_string(id);
        if (FMODKit::FakeDriverCount() < 0)
        {
            const std::vector<std::string> names = fmodkit::DeviceOutputNames();
            // The devices are listed again after the count was taken, so the index is checked
            // against the new list. If a device has gone in between, the numbered name stays.
            if (id < static_cast<int>(names.size()))
                text = names[static_cast<size_t>(id)];
        }
        std::snprintf(name, static_cast<size_t>(namelen), "%s", text.c_str());
    }
    if (guid != nullptr)
    {
        std::memset(guid, 0, sizeof(*guid));
        guid->Data1 = 0x56454C54u; // stable per index
        // Makes the identifiers differ by index: driver 0 ends in 1, driver 1 in 2.
        guid->Data4[7] = static_cast<uint8_t>(id + 1);
    }
    return FMOD_OK;
}

FMOD_RESULT System::getDriverCaps(int /*id*/, FMOD_CAPS* caps, int* controlpaneloutputrate,
                                  FMOD_SPEAKERMODE* controlpanelspeakermode)
{
    if (caps != nullptr)
        *caps = 0;
    if (controlpaneloutputrate != nullptr)
        *controlpaneloutputrate = 48000;
    if (controlpanelspeakermode != nullptr)
        *controlpanelspeakermode = FMOD_SPEAKERMODE_STEREO;
    return FMOD_OK;
}

FMOD_RESULT System::setDriver(int driver)
{
    SystemImpl* self = KitSelf(this);
    int count = 0;
    getNumDrivers(&count);
    // -1 asks for the default and is stored as 0. Driver 0 is accepted even when the count is 0,
    // so choosing the default does not fail on a machine without devices.
    if (driver < -1 || (driver >= count && driver != 0))
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> guard(self->lock);
    self->driver = driver < 0 ? 0 : driver;
    return FMOD_OK;
}

FMOD_RESULT System::getDriver(int* driver)
{
    if (driver == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *driver = KitSelf(this)->driver;
    return FMOD_OK;
}

// Sets how many voices may be heard at once, not how many may exist; init takes that number. With
// 0 every voice runs virtual.
FMOD_RESULT System::setSoftwareChannels(int numsoftwarechannels)
{
    SystemImpl* self = KitSelf(this);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    if (numsoftwarechannels < 0 || numsoftwarechannels > fmodkit::kKitMaxVoices)
        return FMOD_ERR_INVALID_PARAM;
    self->softwareChannels = numsoftwarechannels;
    return FMOD_OK;
}

FMOD_RESULT System::setSoftwareFormat(int samplerate, FMOD_SOUND_FORMAT format, int /*numoutputchannels*/,
                                      int /*maxinputchannels*/, FMOD_DSP_RESAMPLER resamplemethod)
{
    SystemImpl* self = KitSelf(this);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    if (samplerate < 8000 || samplerate > 192000)
        return FMOD_ERR_INVALID_PARAM;
    // The mixer uses the rate, both for the step of each voice and as the frequency given to DSP
    // voices. The sample format and the resampler are kept for getSoftwareFormat, while the mix
    // itself is done in float.
    self->sampleRate = samplerate;
    self->softwareFormat = format;
    self->resampler = resamplemethod;
    return FMOD_OK;
}

FMOD_RESULT System::getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels,
                                      int* maxinputchannels, FMOD_DSP_RESAMPLER* resamplemethod, int* bits)
{
    SystemImpl* self = KitSelf(this);
    if (samplerate != nullptr)
        *samplerate = self->sampleRate;
    if (format != nullptr)
        *format = self->softwareFormat;
    if (numoutputchannels != nullptr)
        *numoutputchannels = self->OutputChannels();
    if (maxinputchannels != nullptr)
        *maxinputchannels = 8;
    if (resamplemethod != nullptr)
        *resamplemethod = self->resampler;
    if (bits != nullptr)
        *bits = 16;
    return FMOD_OK;
}

FMOD_RESULT System::setDSPBufferSize(unsigned int bufferlength, int numbuffers)
{
    SystemImpl* self = KitSelf(this);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    if (bufferlength < 16 || bufferlength > 16384 || numbuffers < 2)
        return FMOD_ERR_INVALID_PARAM;
    // The length is the number of frames update mixes per call when the output mixes on update. It
    // is refused after init, so the block size stays the same while an output runs.
    self->dspBufferLength = bufferlength;
    self->dspBufferCount = numbuffers;
    return FMOD_OK;
}

FMOD_RESULT System::getDSPBufferSize(unsigned int* bufferlength, int* numbuffers)
{
    SystemImpl* self = KitSelf(this);
    if (bufferlength != nullptr)
        *bufferlength = self->dspBufferLength;
    if (numbuffers != nullptr)
        *numbuffers = self->dspBufferCount;
    return FMOD_OK;
}

FMOD_RESULT System::setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose,
                                  FMOD_FILE_READCALLBACK userread, FMOD_FILE_SEEKCALLBACK userseek,
                                  FMOD_FILE_ASYNCREADCALLBACK /*userasyncread*/,
                                  FMOD_FILE_ASYNCCANCELCALLBACK /*userasynccancel*/, int /*blockalign*/)
{
    SystemImpl* self = KitSelf(this);
    std::lock_guard<std::recursive_mutex> guard(self->lock);
    // The callbacks are copied into the request of each open, so a change here reaches later opens
    // and not those already running. Unless open, read and close are all set, files are read
    // through the C library.
    self->fileOpen = useropen;
    self->fileClose = userclose;
    self->fileRead = userread;
    self->fileSeek = userseek;
    return FMOD_OK;
}

FMOD_RESULT System::setSpeakerMode(FMOD_SPEAKERMODE speakermode)
{
    SystemImpl* self = KitSelf(this);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    if (speakermode < FMOD_SPEAKERMODE_RAW || speakermode >= FMOD_SPEAKERMODE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    // RAW is stored as stereo, so getSpeakerMode answers STEREO after RAW was set, in agreement
    // with the two channels that are mixed.
    self->speakerMode = speakermode == FMOD_SPEAKERMODE_RAW ? FMOD_SPEAKERMODE_STEREO : speakermode;
    return FMOD_OK;
}

FMOD_RESULT System::getSpeakerMode(FMOD_SPEAKERMODE* speakermode)
{
    if (speakermode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *speakermode = KitSelf(this)->speakerMode;
    return FMOD_OK;
}

FMOD_RESULT System::setCallback(FMOD_SYSTEM_CALLBACK callback)
{
    KitSelf(this)->systemCallback = callback;
    return FMOD_OK;
}

// Builds the graph, with the master group's head feeding the sound card unit, and then starts the
// output that pulls from it. The voice table gets its full size here and does not grow, so
// references to voices stay valid until shutdown.
FMOD_RESULT System::init(int maxchannels, FMOD_INITFLAGS /*flags*/, void* /*extradriverdata*/)
{
    SystemImpl* self = KitSelf(this);
    std::unique_lock<std::recursive_mutex> guard(self->lock);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    if (maxchannels < 0 || maxchannels > fmodkit::kKitMaxVoices)
        return FMOD_ERR_INVALID_PARAM;
    // Asked before anything is built, so a failure reported here leaves nothing to undo.
    if (fmodkit::ConsumeInitFailure())
        return FMOD_ERR_OUTPUT_INIT;
    self->voices.assign(static_cast<size_t>(maxchannels), fmodkit::Voice{});
    self->master = self->CreateGroup("FMOD master group");
    self->soundcard = self->CreateUnit("FMOD SoundCard Unit");
    fmodkit::Connect(self->soundcard, self->master->head);
    self->clock = 0;
    // Set before the output starts, because MixBlock gives silence until it is set, and an output
    // may ask for a block as soon as it runs.
    self->initialized = true;
    std::unique_ptr<fmodkit::KitOutput> output = fmodkit::CreateOutput(fmodkit::ChooseOutputKind(self->outputType));
    // Released before Start, so an output that waits for its first block from another thread can
    // get it through MixBlock.
    guard.unlock();
    const FMOD_RESULT started = output ? output->Start(*self) : FMOD_ERR_OUTPUT_INIT;
    if (started != FMOD_OK)
    {
        // Takes down the graph built above, so init can be tried again. Whatever error Start gave,
        // the caller sees FMOD_ERR_OUTPUT_INIT.
        self->Shutdown();
        return FMOD_ERR_OUTPUT_INIT;
    }
    self->output = std::move(output);
    return FMOD_OK;
}

FMOD_RESULT System::close()
{
    KitSelf(this)->Shutdown();
    return FMOD_OK;
}

// Works in a set order: distance attenuation, then a block for outputs that mix on update, then
// the callbacks. A voice that ends in that block therefore gets its END in the same call. The
// application must keep calling this, as ended voices hold their slots until it does.
FMOD_RESULT System::update()
{
    SystemImpl* self = KitSelf(this);
    {
        // The rolloff callback runs here, on the updating thread, never on the
        // mixing thread: the mix reads the attenuation it answered last.
        std::lock_guard<std::recursive_mutex> guard(self->lock);
        if (self->rolloffCallback != nullptr)
            for (size_t slot = 0; slot < self->voices.size(); ++slot)
            {
                fmodkit::Voice& voice = self->voices[slot];
                if (voice.generation == 0 || voice.ended || (voice.mode & FMOD_3D) == 0)
                    continue;
                const FMOD_VECTOR& a = voice.position3D;
                const FMOD_VECTOR& b = self->listener[0];
                const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
                // The callback gets the straight distance to listener 0 and its answer is kept in
                // the voice until the next update. Without a callback the attenuation stays as it
                // is.
                voice.attenuation3D =
                    self->rolloffCallback(self->HandleOf(slot), std::sqrt(dx * dx + dy * dy + dz * dz));
            }
    }
    if (self->output && self->output->MixesOnUpdate())
    {
        // One block per call, so with such an output the DSP clock moves by one buffer length per
        // update, however much real time has passed.
        std::vector<float> block(static_cast<size_t>(self->dspBufferLength) * self->OutputChannels());
        self->MixBlock(block.data(), self->dspBufferLength);
        self->output->Receive(block.data(), self->dspBufferLength, self->OutputChannels());
    }
    std::lock_guard<std::recursive_mutex> guard(self->lock);
    // The flag is taken and cleared in one step, so several device changes between two updates
    // give one callback. It is cleared even when no callback is set, so one installed later does
    // not hear of old changes.
    if (self->deviceListChanged.exchange(false) && self->systemCallback != nullptr)
        self->systemCallback(self, FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr);
    for (size_t slot = 0; slot < self->voices.size(); ++slot)
    {
        fmodkit::Voice& voice = self->voices[slot];
        if (voice.generation == 0)
            continue;
        if (voice.ended)
        {
            // StopVoice raises END and frees the slot. The loop then goes on at once, because the
            // voice reference no longer describes this channel.
            self->StopVoice(voice, true);
            continue;
        }
        if (voice.isVirtual != voice.reportedVirtual)
        {
            // Recorded before the callback, and also without one, so each change is reported at
            // most once. A voice that turned virtual and back between two updates reports nothing.
            voice.reportedVirtual = voice.isVirtual;
            if (voice.callback != nullptr)
                voice.callback(self->HandleOf(slot), FMOD_CHANNEL_CALLBACKTYPE_VIRTUALVOICE,
                               reinterpret_cast<void*>(static_cast<intptr_t>(voice.isVirtual ? 1 : 0)), nullptr);
        }
    }
    return FMOD_OK;
}

FMOD_RESULT System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale)
{
    SystemImpl* self = KitSelf(this);
    self->dopplerScale = dopplerscale;
    self->distanceFactor = distancefactor;
    self->rolloffScale = rolloffscale;
    return FMOD_OK;
}

FMOD_RESULT System::get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale)
{
    SystemImpl* self = KitSelf(this);
    if (dopplerscale != nullptr)
        *dopplerscale = self->dopplerScale;
    if (distancefactor != nullptr)
        *distancefactor = self->distanceFactor;
    if (rolloffscale != nullptr)
        *rolloffscale = self->rolloffScale;
    return FMOD_OK;
}

FMOD_RESULT System::set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                            const FMOD_VECTOR* forward, const FMOD_VECTOR* up)
{
    if (listener < 0 || listener >= 4)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* self = KitSelf(this);
    std::lock_guard<std::recursive_mutex> guard(self->lock);
    // A null pointer keeps the earlier value, so a caller may update the position alone. Four
    // listeners can be stored, but the mixer and the rolloff use number 0.
    if (pos != nullptr)
        self->listener[listener] = *pos;
    if (vel != nullptr)
        self->listenerVelocity[listener] = *vel;
    if (forward != nullptr)
        self->listenerForward[listener] = *forward;
    if (up != nullptr)
        self->listenerUp[listener] = *up;
    return FMOD_OK;
}

FMOD_RESULT System::get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward,
                                            FMOD_VECTOR* up)
{
    if (listener < 0 || listener >= 4)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* self = KitSelf(this);
    std::lock_guard<std::recursive_mutex> guard(self->lock);
    if (pos != nullptr)
        *pos = self->listener[listener];
    if (vel != nullptr)
        *vel = self->listenerVelocity[listener];
    if (forward != nullptr)
        *forward = self->listenerForward[listener];
    if (up != nullptr)
        *up = self->listenerUp[listener];
    return FMOD_OK;
}

FMOD_RESULT System::set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback)
{
    // Called from update for live 3D voices, with the system lock held. Its result scales the 3D
    // share of the voice's volume.
    KitSelf(this)->rolloffCallback = callback;
    return FMOD_OK;
}

FMOD_RESULT System::setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT /*filebuffersizetype*/)
{
    KitSelf(this)->streamBufferSize = filebuffersize;
    return FMOD_OK;
}

FMOD_RESULT System::getVersion(unsigned int* version)
{
    if (version == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *version = 0x00044400;
    return FMOD_OK;
}

FMOD_RESULT System::createDSP(FMOD_DSP_DESCRIPTION* description, DSP** dsp)
{
    if (description == nullptr || dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* self = KitSelf(this);
    std::lock_guard<std::recursive_mutex> guard(self->lock);
    fmodkit::DSPImpl* unit = self->CreateUnit(description->name);
    // Replaces the whole description, including the name set by CreateUnit. The callbacks are
    // copied, so the caller's struct may go away after this call.
    unit->description = *description;
    unit->description.name[sizeof(unit->description.name) - 1] = '\0';
    unit->state.plugindata = nullptr;
    if (unit->description.create != nullptr)
    {
        const FMOD_RESULT created = unit->description.create(&unit->state);
        if (created != FMOD_OK)
        {
            // A unit whose create callback failed has nothing to release, so the release callback
            // is removed before ReleaseUnit would run it.
            unit->description.release = nullptr;
            self->ReleaseUnit(unit);
            *dsp = nullptr;
            return created;
        }
    }
    *dsp = unit;
    return FMOD_OK;
}

FMOD_RESULT System::createDSPByType(FMOD_DSP_TYPE type, DSP** dsp)
{
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* self = KitSelf(this);
    std::lock_guard<std::recursive_mutex> guard(self->lock);
    // The built-in types are recorded by type and name, and no callbacks are installed here.
    const char* name = type == FMOD_DSP_TYPE_SFXREVERB ? "SFX Reverb"
                       : type == FMOD_DSP_TYPE_LOWPASS ? "Lowpass"
                       : type == FMOD_DSP_TYPE_ECHO    ? "Echo"
                                                       : "DSP";
    fmodkit::DSPImpl* unit = self->CreateUnit(name);
    unit->type = type;
    *dsp = unit;
    return FMOD_OK;
}

FMOD_RESULT System::createChannelGroup(const char* name, ChannelGroup** channelgroup)
{
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* self = KitSelf(this);
    std::lock_guard<std::recursive_mutex> guard(self->lock);
    // The master group exists only between init and shutdown, and a new group needs it as its
    // parent.
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    fmodkit::GroupImpl* group = self->CreateGroup(name);
    // A new group plays into the master group until it is added elsewhere.
    group->parent = self->master;
    self->master->children.push_back(group);
    // The parent pointer carries pause and pitch, and the connection carries the sound. Both must
    // name the same parent.
    fmodkit::Connect(self->master->head, group->top);
    *channelgroup = group;
    return FMOD_OK;
}

FMOD_RESULT System::createReverb(Reverb** reverb)
{
    if (reverb == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* self = KitSelf(this);
    std::lock_guard<std::recursive_mutex> guard(self->lock);
    auto* impl = new fmodkit::ReverbImpl();
    impl->system = self;
    self->reverbs.push_back(impl);
    *reverb = impl;
    return FMOD_OK;
}

namespace
{
// Takes the first free slot and starts either a sound or a unit in the master group; the other
// pointer is null. A voice that has ended but was not yet collected by update still occupies its
// slot, so the table can be full although fewer voices are heard.
FMOD_RESULT KitStartVoice(SystemImpl* self, fmodkit::SoundImpl* sound, fmodkit::DSPImpl* dsp, bool paused,
                          Channel** channel)
{
    std::lock_guard<std::recursive_mutex> guard(self->lock);
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    for (size_t slot = 0; slot < self->voices.size(); ++slot)
    {
        fmodkit::Voice& voice = self->voices[slot];
        if (voice.generation != 0)
            continue;
        voice = fmodkit::Voice{};
        // A new generation makes handles from the slot's earlier voices stale. It is cut to 42
        // bits, the room a handle has for it.
        voice.generation = fmodkit::s_KitNextGeneration.fetch_add(1) & ((uint64_t{1} << 42) - 1);
        voice.sound = sound;
        voice.dsp = dsp;
        voice.group = self->master;
        voice.paused = paused;
        voice.frequency =
            sound != nullptr ? static_cast<float>(sound->frequency) : static_cast<float>(self->sampleRate);
        voice.mode = sound != nullptr ? sound->mode : 0;
        // A looping sound starts with -1, which repeats for ever, and others with 0. The mixer
        // wants both the loop flag and a count other than 0 before it wraps.
        voice.loopCount = (voice.mode & FMOD_LOOP_NORMAL) != 0 ? -1 : 0;
        *channel = self->HandleOf(slot);
        return FMOD_OK;
    }
    return FMOD_ERR_CHANNEL_ALLOC;
}
} // namespace

FMOD_RESULT System::playSound(FMOD_CHANNELINDEX /*channelid*/, Sound* sound, bool paused, Channel** channel)
{
    if (sound == nullptr || channel == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *channel = nullptr;
    auto* impl = static_cast<fmodkit::SoundImpl*>(sound);
    // Read once, so both tests see the same state. A sound that failed to open has no samples and
    // is turned away with FMOD_ERR_FORMAT, whatever the cause of the failure was.
    const int state = impl->openState.load();
    if (state == FMOD_OPENSTATE_LOADING)
        return FMOD_ERR_NOTREADY;
    if (state == FMOD_OPENSTATE_ERROR)
        return FMOD_ERR_FORMAT;
    return KitStartVoice(KitSelf(this), impl, nullptr, paused, channel);
}

FMOD_RESULT System::playDSP(FMOD_CHANNELINDEX /*channelid*/, DSP* dsp, bool paused, Channel** channel)
{
    if (dsp == nullptr || channel == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* self = KitSelf(this);
    // KitStartVoice takes this lock again, which works because the mutex is recursive.
    std::lock_guard<std::recursive_mutex> guard(self->lock);
    // The unit is pulled by its voice (in the voice's group), not wired into
    // the graph: pause, start delays, volume and mute apply to what it makes.
    return KitStartVoice(self, nullptr, static_cast<fmodkit::DSPImpl*>(dsp), paused, channel);
}

FMOD_RESULT System::getMasterChannelGroup(ChannelGroup** channelgroup)
{
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* self = KitSelf(this);
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    *channelgroup = self->master;
    return FMOD_OK;
}

FMOD_RESULT System::getDSPClock(unsigned int* hi, unsigned int* lo)
{
    SystemImpl* self = KitSelf(this);
    std::lock_guard<std::recursive_mutex> guard(self->lock);
    if (hi != nullptr)
        *hi = static_cast<unsigned int>(self->clock >> 32);
    if (lo != nullptr)
        *lo = static_cast<unsigned int>(self->clock & 0xFFFFFFFFu);
    return FMOD_OK;
}

FMOD_RESULT System::getChannelsPlaying(int* channels)
{
    if (channels == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* self = KitSelf(this);
    std::lock_guard<std::recursive_mutex> guard(self->lock);
    int count = 0;
    for (const fmodkit::Voice& voice : self->voices)
        if (voice.generation != 0 && !voice.ended)
            ++count;
    *channels = count;
    return FMOD_OK;
}
} // namespace FMOD
