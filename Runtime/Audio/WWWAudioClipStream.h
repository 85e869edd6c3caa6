#pragma once
// The bytes of a web download, for a clip fed from it: the request's partial
// data under its lock, the length its answer announced, and its end.
#include "Runtime/Mono/IAudio.h"

class WWW;

class WWWAudioClipStream final : public IAudioClipStream
{
public:
    // Holds a reference to www until destroyed.
    explicit WWWAudioClipStream(WWW* www);
    ~WWWAudioClipStream() override;
    WWWAudioClipStream(const WWWAudioClipStream&) = delete;
    WWWAudioClipStream& operator=(const WWWAudioClipStream&) = delete;

    void Lock() override;
    void Unlock() override;
    uint64_t GetExpectedSize() override;
    const uint8_t* GetData() override;
    uint64_t GetReceivedSize() override;
    bool IsDone() override;

    // A clip fed from www (see IAudio::CreateClipFromStream), named by its
    // URL; null, logged, without the audio module or when the clip cannot be
    // made.
    static AudioClip* CreateClip(WWW* www, uint32_t flags);

private:
    WWW* m_WWW;
};
