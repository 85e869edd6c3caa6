/*
 * Declares the interface through which callers drive the mixer: result codes, option enums and
 * flags, callback shapes, plain structs and the object classes. System is the root. It makes
 * sounds, units, groups and reverbs, and playSound or playDSP yields a Channel that can be placed
 * in a group. Methods report success through FMOD_RESULT and hand values back through pointer
 * parameters. The classes have no data members; the implementation casts them to fmodkit types
 * that hold the state, so callers do not depend on its layout.
 */
#pragma once
// The audio kit: our own software mixer behind the system, sound, channel,
// channel-group, DSP and reverb objects the audio module drives. It includes no
// engine header.
//
// Model: a pull mixer. Each block (the DSP buffer length, in output frames) is
// pulled from the top of the master group's DSP chain; a group's head sums its
// child groups (through connections with a mix gain) and its playing voices,
// then applies the group volume; DSP units with a read callback process the
// block in place. The DSP clock counts mixed output frames.
//
// Outputs: the device (SDL2 audio), NOSOUND (a timer thread that mixes and
// discards) and the offline outputs (capture to memory, WAV writer) where each
// System::update mixes exactly one block on the caller's thread. The offline
// outputs are chosen by output type or, for NOSOUND and the device, by the
// kit switch in KitSwitches.h.
//
// Threads: every object call may come from any thread and takes the system's
// lock; channel callbacks (END, VIRTUALVOICE) run on the thread that calls
// System::update or Channel::stop; DSP read callbacks run on the mixing thread;
// non-blocking opens run on a thread of their own.
//
// Handles: Channel* values are not addresses. They carry a slot index and a
// generation, so a call on a voice that has ended answers
// FMOD_ERR_INVALID_HANDLE instead of touching a reused slot.
#include <cstdint>

#define F_CALLBACK

// The values have gaps, so each one is written out; a new entry must not shift the others. Errors
// are positive and FMOD_OK is 0, so a test for a negative result would catch nothing.
enum FMOD_RESULT : int
{
    FMOD_OK = 0,
    FMOD_ERR_CHANNEL_ALLOC = 10,
    FMOD_ERR_FILE_BAD = 19,
    FMOD_ERR_FILE_COULDNOTSEEK = 20,
    FMOD_ERR_FILE_EOF = 22,
    FMOD_ERR_FILE_NOTFOUND = 23,
    FMOD_ERR_FORMAT = 25,
    FMOD_ERR_INITIALIZED = 31,
    FMOD_ERR_INTERNAL = 33,
    FMOD_ERR_INVALID_HANDLE = 36,
    FMOD_ERR_INVALID_PARAM = 37,
    FMOD_ERR_MEMORY = 43,
    FMOD_ERR_NOTREADY = 54,
    FMOD_ERR_OUTPUT_INIT = 60,
    FMOD_ERR_UNINITIALIZED = 79,
    FMOD_ERR_UNSUPPORTED = 80,
};

// The kit's text for a result; "Unknown error." above 95.
const char* FMOD_ErrorString(FMOD_RESULT result);

enum FMOD_OUTPUTTYPE : int
{
    FMOD_OUTPUTTYPE_AUTODETECT = 0,
    FMOD_OUTPUTTYPE_UNKNOWN = 1,
    FMOD_OUTPUTTYPE_NOSOUND = 2,
    FMOD_OUTPUTTYPE_WAVWRITER = 3,
    FMOD_OUTPUTTYPE_NOSOUND_NRT = 4,
    FMOD_OUTPUTTYPE_WAVWRITER_NRT = 5,
};

// The number is a label, not a channel count: STEREO is 2 and has two channels, but QUAD is 3 and
// has four, and 5POINT1 is 5 and has six. A channel count has to come from a mapping, not from a
// cast.
enum FMOD_SPEAKERMODE : int
{
    FMOD_SPEAKERMODE_RAW = 0,
    FMOD_SPEAKERMODE_MONO = 1,
    FMOD_SPEAKERMODE_STEREO = 2,
    FMOD_SPEAKERMODE_QUAD = 3,
    FMOD_SPEAKERMODE_SURROUND = 4,
    FMOD_SPEAKERMODE_5POINT1 = 5,
    FMOD_SPEAKERMODE_7POINT1 = 6,
    FMOD_SPEAKERMODE_PROLOGIC = 7,
    FMOD_SPEAKERMODE_MAX = 8,
};

// From PCM8 to PCM32 the value equals the bytes per sample, 1 to 4. PCMFLOAT breaks that pattern:
// it is 5, while a sample takes four bytes, so the value cannot stand in for a size.
enum FMOD_SOUND_FORMAT : int
{
    FMOD_SOUND_FORMAT_NONE = 0,
    FMOD_SOUND_FORMAT_PCM8 = 1,
    FMOD_SOUND_FORMAT_PCM16 = 2,
    FMOD_SOUND_FORMAT_PCM24 = 3,
    FMOD_SOUND_FORMAT_PCM32 = 4,
    FMOD_SOUND_FORMAT_PCMFLOAT = 5,
};

enum FMOD_SOUND_TYPE : int
{
    FMOD_SOUND_TYPE_UNKNOWN = 0,
    FMOD_SOUND_TYPE_FSB = 8,
    FMOD_SOUND_TYPE_IT = 10,
    FMOD_SOUND_TYPE_MOD = 12,
    FMOD_SOUND_TYPE_MPEG = 13,
    FMOD_SOUND_TYPE_OGGVORBIS = 14,
    FMOD_SOUND_TYPE_RAW = 16,
    FMOD_SOUND_TYPE_S3M = 17,
    FMOD_SOUND_TYPE_USER = 19,
    FMOD_SOUND_TYPE_WAV = 20,
    FMOD_SOUND_TYPE_XM = 21,
};

enum FMOD_DSP_RESAMPLER : int
{
    FMOD_DSP_RESAMPLER_NOINTERP = 0,
    FMOD_DSP_RESAMPLER_LINEAR = 1,
};

enum FMOD_OPENSTATE : int
{
    FMOD_OPENSTATE_READY = 0,
    FMOD_OPENSTATE_LOADING = 1,
    FMOD_OPENSTATE_ERROR = 2,
};

enum FMOD_CHANNELINDEX : int
{
    FMOD_CHANNEL_FREE = -1,
    FMOD_CHANNEL_REUSE = -2,
};

enum FMOD_CHANNEL_CALLBACKTYPE : int
{
    FMOD_CHANNEL_CALLBACKTYPE_END = 0,
    FMOD_CHANNEL_CALLBACKTYPE_VIRTUALVOICE = 1,
};

enum FMOD_SYSTEM_CALLBACKTYPE : int
{
    FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED = 0,
};

// Chooses how setDelay and getDelay read their two numbers. The DSPCLOCK kinds use a 64-bit clock
// split in halves: a high word of 1 and a low word of 500 mean frame 4294967796.
enum FMOD_DELAYTYPE : int
{
    FMOD_DELAYTYPE_END_MS = 0,
    FMOD_DELAYTYPE_DSPCLOCK_START = 1,
    FMOD_DELAYTYPE_DSPCLOCK_END = 2,
    FMOD_DELAYTYPE_DSPCLOCK_PAUSE = 3,
};

enum FMOD_DSP_TYPE : int
{
    FMOD_DSP_TYPE_UNKNOWN = 0,
    FMOD_DSP_TYPE_MIXER = 1,
    FMOD_DSP_TYPE_LOWPASS = 4,
    FMOD_DSP_TYPE_ECHO = 8,
    FMOD_DSP_TYPE_SFXREVERB = 20,
};

using FMOD_MODE = uint32_t;
// Mode flags are single bits joined with |, so FMOD_LOOP_NORMAL | FMOD_3D | FMOD_SOFTWARE is 0x02
// + 0x10 + 0x40 = 0x52. FMOD_DEFAULT is 0 and cannot be found with &. The list is not in numeric
// order, so a new flag has to be checked against all of it.
inline constexpr FMOD_MODE FMOD_DEFAULT = 0x00000000;
// The three loop choices are separate bits, not one field, so setting a new one with | leaves the
// old one in place. Clearing them together takes the mask 0x7.
inline constexpr FMOD_MODE FMOD_LOOP_OFF = 0x00000001;
inline constexpr FMOD_MODE FMOD_LOOP_NORMAL = 0x00000002;
inline constexpr FMOD_MODE FMOD_LOOP_BIDI = 0x00000004;
inline constexpr FMOD_MODE FMOD_2D = 0x00000008;
inline constexpr FMOD_MODE FMOD_3D = 0x00000010;
inline constexpr FMOD_MODE FMOD_HARDWARE = 0x00000020;
inline constexpr FMOD_MODE FMOD_SOFTWARE = 0x00000040;
inline constexpr FMOD_MODE FMOD_CREATESTREAM = 0x00000080;
inline constexpr FMOD_MODE FMOD_CREATESAMPLE = 0x00000100;
inline constexpr FMOD_MODE FMOD_CREATECOMPRESSEDSAMPLE = 0x00000200;
inline constexpr FMOD_MODE FMOD_OPENUSER = 0x00000400;
inline constexpr FMOD_MODE FMOD_OPENMEMORY = 0x00000800;
// A bit of its own, not an addition to FMOD_OPENMEMORY. Code that asks whether the source is
// memory at all has to test both bits, 0x10000800.
inline constexpr FMOD_MODE FMOD_OPENMEMORY_POINT = 0x10000000;
inline constexpr FMOD_MODE FMOD_OPENRAW = 0x00001000;
inline constexpr FMOD_MODE FMOD_OPENONLY = 0x00002000;
inline constexpr FMOD_MODE FMOD_ACCURATETIME = 0x00004000;
inline constexpr FMOD_MODE FMOD_MPEGSEARCH = 0x00008000;
inline constexpr FMOD_MODE FMOD_NONBLOCKING = 0x00010000;
inline constexpr FMOD_MODE FMOD_UNIQUE = 0x00020000;
inline constexpr FMOD_MODE FMOD_3D_HEADRELATIVE = 0x00040000;
inline constexpr FMOD_MODE FMOD_3D_WORLDRELATIVE = 0x00080000;
inline constexpr FMOD_MODE FMOD_3D_LOGROLLOFF = 0x00100000;
inline constexpr FMOD_MODE FMOD_3D_LINEARROLLOFF = 0x00200000;
inline constexpr FMOD_MODE FMOD_3D_CUSTOMROLLOFF = 0x04000000;
inline constexpr FMOD_MODE FMOD_IGNORETAGS = 0x02000000;
inline constexpr FMOD_MODE FMOD_3D_IGNOREGEOMETRY = 0x40000000;

using FMOD_TIMEUNIT = uint32_t;
// The same length differs by unit. One second of 16-bit stereo at 44100 Hz is 1000 in MS, 44100 in
// PCM, which counts a left and right pair once, and 44100 * 2 * 2 = 176400 in PCMBYTES. RAWBYTES
// counts the data as stored, before decoding.
inline constexpr FMOD_TIMEUNIT FMOD_TIMEUNIT_MS = 0x1;
inline constexpr FMOD_TIMEUNIT FMOD_TIMEUNIT_PCM = 0x2;
inline constexpr FMOD_TIMEUNIT FMOD_TIMEUNIT_PCMBYTES = 0x4;
inline constexpr FMOD_TIMEUNIT FMOD_TIMEUNIT_RAWBYTES = 0x8;

using FMOD_INITFLAGS = uint32_t;
inline constexpr FMOD_INITFLAGS FMOD_INIT_NORMAL = 0;

using FMOD_MEMORY_TYPE = uint32_t;
inline constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_NORMAL = 0x0;
inline constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_STREAM_FILE = 0x1;
inline constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_STREAM_DECODE = 0x2;
inline constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_SAMPLEDATA = 0x4;
inline constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_DSP_OUTPUTBUFFER = 0x8;
inline constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_ALL = 0xFFFFFFFF;

using FMOD_CAPS = uint32_t;
using FMOD_DEBUGLEVEL = uint32_t;

struct FMOD_GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

struct FMOD_VECTOR
{
    float x, y, z;
};

struct FMOD_REVERB_CHANNELPROPERTIES
{
    int Direct;
    int Room;
    uint32_t Flags;
    void* ConnectionPoint;
};

struct FMOD_REVERB_PROPERTIES
{
    int Instance;
    int Environment;
    float EnvDiffusion;
    int Room, RoomHF, RoomLF;
    float DecayTime, DecayHFRatio, DecayLFRatio;
    int Reflections;
    float ReflectionsDelay;
    int Reverb;
    float ReverbDelay, ModulationTime, ModulationDepth, HFReference, LFReference, Diffusion, Density;
    uint32_t Flags;
};

using FMOD_FILE_OPENCALLBACK = FMOD_RESULT (*)(const char* name, int unicode, unsigned int* filesize, void** handle,
                                               void** userdata);
using FMOD_FILE_CLOSECALLBACK = FMOD_RESULT (*)(void* handle, void* userdata);
using FMOD_FILE_READCALLBACK = FMOD_RESULT (*)(void* handle, void* buffer, unsigned int sizebytes,
                                               unsigned int* bytesread, void* userdata);
using FMOD_FILE_SEEKCALLBACK = FMOD_RESULT (*)(void* handle, unsigned int pos, void* userdata);
using FMOD_FILE_ASYNCREADCALLBACK = void*;
using FMOD_FILE_ASYNCCANCELCALLBACK = void*;

using FMOD_MEMORY_ALLOCCALLBACK = void* (*)(unsigned int size, FMOD_MEMORY_TYPE type, const char* source);
using FMOD_MEMORY_REALLOCCALLBACK = void* (*)(void* ptr, unsigned int size, FMOD_MEMORY_TYPE type, const char* source);
using FMOD_MEMORY_FREECALLBACK = void (*)(void* ptr, FMOD_MEMORY_TYPE type, const char* source);

namespace FMOD
{
class System;
class Sound;
class Channel;
class ChannelGroup;
class DSP;
class DSPConnection;
class Reverb;
} // namespace FMOD

using FMOD_SYSTEM = FMOD::System;
using FMOD_CHANNEL = FMOD::Channel;
using FMOD_DSP = FMOD::DSP;

using FMOD_SYSTEM_CALLBACK = FMOD_RESULT (*)(FMOD_SYSTEM* system, FMOD_SYSTEM_CALLBACKTYPE type, void* commanddata1,
                                             void* commanddata2);
using FMOD_CHANNEL_CALLBACK = FMOD_RESULT (*)(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* commanddata1,
                                              void* commanddata2);
using FMOD_3D_ROLLOFFCALLBACK = float (*)(FMOD_CHANNEL* channel, float distance);

// The first argument of the DSP callbacks. instance leads back to the unit, and plugindata is the
// place for a callback's own data between calls. DSP::setParameter passes the address of the state
// kept in the unit, not a copy, so what a callback writes here stays.
struct FMOD_DSP_STATE
{
    FMOD_DSP* instance;
    void* plugindata;
    unsigned short speakermask;
};

using FMOD_DSP_CREATECALLBACK = FMOD_RESULT (*)(FMOD_DSP_STATE* state);
using FMOD_DSP_RELEASECALLBACK = FMOD_RESULT (*)(FMOD_DSP_STATE* state);
using FMOD_DSP_RESETCALLBACK = FMOD_RESULT (*)(FMOD_DSP_STATE* state);
using FMOD_DSP_READCALLBACK = FMOD_RESULT (*)(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer,
                                              unsigned int length, int inchannels, int outchannels);
using FMOD_DSP_SETPARAMCALLBACK = FMOD_RESULT (*)(FMOD_DSP_STATE* state, int index, float value);

// Describes a custom unit by its callbacks. A null setparameter is allowed: DSP::setParameter then
// just stores the value. setposition, getparameter and config are plain void pointers, so the
// compiler cannot check a function put there.
struct FMOD_DSP_DESCRIPTION
{
    // Room for 31 characters and the final zero. DSP::getInfo copies the full array, so making it
    // longer also raises the buffer size that its callers must provide.
    char name[32];
    unsigned int version;
    int channels;
    FMOD_DSP_CREATECALLBACK create;
    FMOD_DSP_RELEASECALLBACK release;
    FMOD_DSP_RESETCALLBACK reset;
    FMOD_DSP_READCALLBACK read;
    void* setposition;
    int numparameters;
    void* paramdesc;
    FMOD_DSP_SETPARAMCALLBACK setparameter;
    void* getparameter;
    void* config;
    int configwidth;
    int configheight;
    void* userdata;
};

// Value-initialise it before filling in fields. Zero then means null for the pointers,
// FMOD_SOUND_FORMAT_NONE for format and FMOD_SOUND_TYPE_UNKNOWN for suggestedsoundtype. cbsize
// holds the size of this struct. For a sound opened from memory, length gives the byte count,
// which a bare data pointer cannot carry.
struct FMOD_CREATESOUNDEXINFO
{
    int cbsize;
    unsigned int length;
    unsigned int fileoffset;
    int numchannels;
    int defaultfrequency;
    FMOD_SOUND_FORMAT format;
    unsigned int decodebuffersize;
    int initialsubsound;
    int numsubsounds;
    int* inclusionlist;
    int inclusionlistnum;
    void* pcmreadcallback;
    void* pcmsetposcallback;
    void* nonblockcallback;
    const char* dlsname;
    const char* encryptionkey;
    int maxpolyphony;
    void* userdata;
    FMOD_SOUND_TYPE suggestedsoundtype;
    void* useropen;
    void* userclose;
    void* userread;
    void* userseek;
    void* userasyncread;
    void* userasynccancel;
    unsigned int speakermap;
    void* initialsoundgroup;
    unsigned int initialseekposition;
    FMOD_TIMEUNIT initialseekpostype;
    int ignoresetfilesystem;
    int cddaforceaspi;
    unsigned int audioqueuepolicy;
    unsigned int minmidigranularity;
    int nonblockthreadid;
};

// The debug switch of this kit is not built: Debug_GetLevel and Debug_SetLevel
// answer FMOD_ERR_UNSUPPORTED.
namespace FMOD
{
FMOD_RESULT Memory_Initialize(void* poolmem, int poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc,
                              FMOD_MEMORY_REALLOCCALLBACK userrealloc, FMOD_MEMORY_FREECALLBACK userfree,
                              FMOD_MEMORY_TYPE memtypeflags = FMOD_MEMORY_ALL);
FMOD_RESULT System_Create(System** system);
FMOD_RESULT Debug_SetLevel(FMOD_DEBUGLEVEL level);
FMOD_RESULT Debug_GetLevel(FMOD_DEBUGLEVEL* level);

// Calls follow a life cycle. Output, software format, buffer size and file callbacks are chosen
// before init; creating, playing and regular update calls come after it; close and release end it.
class System
{
public:
    FMOD_RESULT release();
    FMOD_RESULT setOutput(FMOD_OUTPUTTYPE output);
    FMOD_RESULT getOutput(FMOD_OUTPUTTYPE* output);
    FMOD_RESULT getNumDrivers(int* numdrivers);
    FMOD_RESULT getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid);
    FMOD_RESULT getDriverCaps(int id, FMOD_CAPS* caps, int* controlpaneloutputrate,
                              FMOD_SPEAKERMODE* controlpanelspeakermode);
    FMOD_RESULT setDriver(int driver);
    FMOD_RESULT getDriver(int* driver);
    FMOD_RESULT setSoftwareChannels(int numsoftwarechannels);
    FMOD_RESULT setSoftwareFormat(int samplerate, FMOD_SOUND_FORMAT format, int numoutputchannels, int maxinputchannels,
                                  FMOD_DSP_RESAMPLER resamplemethod);
    FMOD_RESULT getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels,
                                  int* maxinputchannels, FMOD_DSP_RESAMPLER* resamplemethod, int* bits);
    FMOD_RESULT setDSPBufferSize(unsigned int bufferlength, int numbuffers);
    FMOD_RESULT getDSPBufferSize(unsigned int* bufferlength, int* numbuffers);
    FMOD_RESULT setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose,
                              FMOD_FILE_READCALLBACK userread, FMOD_FILE_SEEKCALLBACK userseek,
                              FMOD_FILE_ASYNCREADCALLBACK userasyncread, FMOD_FILE_ASYNCCANCELCALLBACK userasynccancel,
                              int blockalign);
    FMOD_RESULT setSpeakerMode(FMOD_SPEAKERMODE speakermode);
    FMOD_RESULT getSpeakerMode(FMOD_SPEAKERMODE* speakermode);
    FMOD_RESULT setCallback(FMOD_SYSTEM_CALLBACK callback);
    FMOD_RESULT init(int maxchannels, FMOD_INITFLAGS flags, void* extradriverdata);
    FMOD_RESULT close();
    // With an offline output the number of calls sets how much time passes, not the wall clock.
    // Blocks of 1024 frames at 48000 Hz last 21.3 ms, so 47 updates make 48128 frames, just over
    // one second.
    FMOD_RESULT update();
    FMOD_RESULT set3DSettings(float dopplerscale, float distancefactor, float rolloffscale);
    FMOD_RESULT get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale);
    FMOD_RESULT set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                        const FMOD_VECTOR* forward, const FMOD_VECTOR* up);
    FMOD_RESULT get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward,
                                        FMOD_VECTOR* up);
    FMOD_RESULT set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback);
    FMOD_RESULT setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT filebuffersizetype);
    FMOD_RESULT getVersion(unsigned int* version);
    // The mode decides what name_or_data is: a file name, or the data itself with the memory
    // flags. With FMOD_NONBLOCKING the sound may still be loading when the call returns, and
    // Sound::getOpenState tells when it is ready or has failed.
    FMOD_RESULT createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    FMOD_RESULT createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    FMOD_RESULT createDSP(FMOD_DSP_DESCRIPTION* description, DSP** dsp);
    FMOD_RESULT createDSPByType(FMOD_DSP_TYPE type, DSP** dsp);
    FMOD_RESULT createChannelGroup(const char* name, ChannelGroup** channelgroup);
    FMOD_RESULT createReverb(Reverb** reverb);
    // Starting with paused set to true lets the caller set volume, group, position and delay
    // before the first block is mixed; setPaused(false) then lets it sound. Started unpaused, a
    // block may be mixed with the defaults before those calls arrive.
    FMOD_RESULT playSound(FMOD_CHANNELINDEX channelid, Sound* sound, bool paused, Channel** channel);
    FMOD_RESULT playDSP(FMOD_CHANNELINDEX channelid, DSP* dsp, bool paused, Channel** channel);
    FMOD_RESULT getMasterChannelGroup(ChannelGroup** channelgroup);
    // Gives the 64-bit clock as two 32-bit halves, the form setDelay takes. An offset is added to
    // the joined value, since the low word alone wraps: at 48000 Hz that happens after about 24.9
    // hours.
    FMOD_RESULT getDSPClock(unsigned int* hi, unsigned int* lo);
    FMOD_RESULT getChannelsPlaying(int* channels);

protected:
    // Callers can neither construct nor delete a System through this type. The same pattern is
    // used for sounds, groups, units, connections and reverbs. The destructors are not virtual, so
    // a delete has to go through the derived fmodkit type, as in ChannelGroup::release.
    System() = default;
    ~System() = default;
};

class Sound
{
public:
    FMOD_RESULT release();
    FMOD_RESULT getSystemObject(System** system);
    FMOD_RESULT getDefaults(float* frequency, float* volume, float* pan, int* priority);
    FMOD_RESULT getSubSound(int index, Sound** subsound);
    FMOD_RESULT getNumSubSounds(int* numsubsounds);
    FMOD_RESULT getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype);
    FMOD_RESULT getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits);
    FMOD_RESULT getOpenState(FMOD_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving, bool* diskbusy);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    FMOD_RESULT setMode(FMOD_MODE mode);
    // Each end carries its own unit, so a loop may start at a time in milliseconds and end at a
    // PCM sample.
    FMOD_RESULT setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int loopend,
                              FMOD_TIMEUNIT loopendtype);
    FMOD_RESULT getLoopPoints(unsigned int* loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int* loopend,
                              FMOD_TIMEUNIT loopendtype);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    Sound() = default;
    ~Sound() = default;
};

// No Channel object stands behind the pointer, as it is a coded handle. A method must decode this
// and must not read memory through it, so adding a data member or a virtual function here would
// break the scheme.
class Channel
{
public:
    FMOD_RESULT stop();
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    // The channel's own rate, before group pitch. At 44100, inside a group with pitch 0.5 whose
    // parent has pitch 2, the factors multiply to 1 and the voice plays at 44100.
    FMOD_RESULT setFrequency(float frequency);
    FMOD_RESULT getFrequency(float* frequency);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo);
    FMOD_RESULT getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT getPriority(int* priority);
    FMOD_RESULT setPosition(unsigned int position, FMOD_TIMEUNIT postype);
    FMOD_RESULT getPosition(unsigned int* position, FMOD_TIMEUNIT postype);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop);
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop);
    FMOD_RESULT setChannelGroup(ChannelGroup* channelgroup);
    FMOD_RESULT getChannelGroup(ChannelGroup** channelgroup);
    FMOD_RESULT setCallback(FMOD_CHANNEL_CALLBACK callback);
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
    FMOD_RESULT set3DMinMaxDistance(float mindistance, float maxdistance);
    FMOD_RESULT get3DMinMaxDistance(float* mindistance, float* maxdistance);
    FMOD_RESULT set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume);
    FMOD_RESULT set3DConeOrientation(FMOD_VECTOR* orientation);
    FMOD_RESULT get3DConeOrientation(FMOD_VECTOR* orientation);
    FMOD_RESULT set3DSpread(float angle);
    FMOD_RESULT set3DPanLevel(float level);
    FMOD_RESULT set3DDopplerLevel(float level);
    // A voice that has ended is answered with FMOD_ERR_INVALID_HANDLE, so the result has to be
    // checked as well as the flag; an error means the voice is gone.
    FMOD_RESULT isPlaying(bool* isplaying);
    FMOD_RESULT isVirtual(bool* isvirtual);
    FMOD_RESULT setMode(FMOD_MODE mode);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    FMOD_RESULT setLoopCount(int loopcount);
    FMOD_RESULT getCurrentSound(Sound** sound);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

private:
    Channel() = default;
};

// Groups form a tree, and each holds its own volume, pause, mute and pitch. addGroup moves a group
// between parents and refuses cycles. release keeps the subgroups and voices, which pass to the
// parent, but this pointer is dead afterwards. The master group cannot be released.
class ChannelGroup
{
public:
    FMOD_RESULT release();
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT setAudibilityFactor(float factor);
    // Multiplies the playback rate of every channel under the group (its
    // subgroups' too); 1 plays at the channels' own rates.
    FMOD_RESULT setPitch(float pitch);
    FMOD_RESULT getPitch(float* pitch);
    FMOD_RESULT addGroup(ChannelGroup* group);
    FMOD_RESULT getNumGroups(int* numgroups);
    FMOD_RESULT getGroup(int index, ChannelGroup** group);
    FMOD_RESULT getParentGroup(ChannelGroup** group);
    FMOD_RESULT getDSPHead(DSP** dsp);
    FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection);
    FMOD_RESULT getName(char* name, int namelen);
    FMOD_RESULT getNumChannels(int* numchannels);

protected:
    ChannelGroup() = default;
    ~ChannelGroup() = default;
};

// A node in the mixing graph. Its inputs are the units it reads and its outputs the units that
// read it, so pulling goes from output to input while sound goes the other way. remove bridges the
// gap it leaves and keeps the unit; release does the same and then gives the unit up.
class DSP
{
public:
    FMOD_RESULT release();
    FMOD_RESULT getSystemObject(System** system);
    FMOD_RESULT addInput(DSP* target, DSPConnection** connection);
    FMOD_RESULT disconnectAll(bool inputs, bool outputs);
    FMOD_RESULT remove();
    FMOD_RESULT getNumInputs(int* numinputs);
    FMOD_RESULT getNumOutputs(int* numoutputs);
    FMOD_RESULT getInput(int index, DSP** input, DSPConnection** inputconnection);
    FMOD_RESULT getOutput(int index, DSP** output, DSPConnection** outputconnection);
    FMOD_RESULT setActive(bool active);
    FMOD_RESULT getActive(bool* active);
    FMOD_RESULT setBypass(bool bypass);
    FMOD_RESULT getBypass(bool* bypass);
    FMOD_RESULT setParameter(int index, float value);
    FMOD_RESULT getParameter(int index, float* value, char* valuestr, int valuestrlen);
    FMOD_RESULT getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight);
    FMOD_RESULT getType(FMOD_DSP_TYPE* type);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    DSP() = default;
    ~DSP() = default;
};

// One link of the graph with its gain. getInput gives the unit that supplies the sound and
// getOutput the one that reads it. There is no release here: links are undone from the unit side,
// with disconnectAll or remove.
class DSPConnection
{
public:
    FMOD_RESULT setMix(float volume);
    FMOD_RESULT getMix(float* volume);
    FMOD_RESULT getInput(DSP** input);
    FMOD_RESULT getOutput(DSP** output);

protected:
    DSPConnection() = default;
    ~DSPConnection() = default;
};

// Holds a position, two distances, a property set, an active flag and user data, and hands them
// back as they were set. release deletes the object but does not free what the user data points
// to, which stays with the caller.
class Reverb
{
public:
    FMOD_RESULT release();
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* position, float mindistance, float maxdistance);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* position, float* mindistance, float* maxdistance);
    FMOD_RESULT setProperties(const FMOD_REVERB_PROPERTIES* properties);
    FMOD_RESULT getProperties(FMOD_REVERB_PROPERTIES* properties);
    FMOD_RESULT setActive(bool active);
    FMOD_RESULT getActive(bool* active);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    Reverb() = default;
    ~Reverb() = default;
};
} // namespace FMOD
