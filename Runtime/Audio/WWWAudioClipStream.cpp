/*
 * Presents a web request as a stream of bytes, so that the audio module can make a clip from it.
 * The stream holds a reference to the request for its whole life and forwards each question to it.
 * CreateClip is the entry point: it turns away requests that cannot serve bytes, then wraps the
 * request and passes the stream on.
 */
#include "Runtime/Audio/WWWAudioClipStream.h"

#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/platform/web/WWW.h"

WWWAudioClipStream::WWWAudioClipStream(WWW* www)
    : m_WWW(www)
{
    // This reference is the stream's own, given back in the destructor; the caller's is left as it
    // was.
    if (m_WWW != nullptr)
        m_WWW->Retain();
}

WWWAudioClipStream::~WWWAudioClipStream()
{
    if (m_WWW != nullptr)
        m_WWW->Release();
}

void WWWAudioClipStream::Lock()
{
    if (m_WWW != nullptr)
        m_WWW->LockPartialData();
}

void WWWAudioClipStream::Unlock()
{
    if (m_WWW != nullptr)
        m_WWW->UnlockPartialData();
}

uint64_t WWWAudioClipStream::GetExpectedSize()
{
    return m_WWW != nullptr ? m_WWW->GetExpectedSize() : 0;
}

const uint8_t* WWWAudioClipStream::GetData()
{
    return m_WWW != nullptr ? m_WWW->GetData() : nullptr;
}

uint64_t WWWAudioClipStream::GetReceivedSize()
{
    return m_WWW != nullptr ? m_WWW->GetSize() : 0;
}

bool WWWAudioClipStream::IsDone()
{
    // A missing request counts as done, with size 0 and null data, so a reader does not wait for
    // bytes that cannot come.
    return m_WWW == nullptr || m_WWW->IsDone();
}

AudioClip* WWWAudioClipStream::CreateClip(WWW* www, uint32_t flags)
{
    IAudio* audio = ModuleRegistry::Audio();
    if (www == nullptr || audio == nullptr)
    {
        EngineLog("WWWAudioClipStream::CreateClip: no request, or no audio module", 0, __FILE__, __LINE__,
                  kLogModeError);
        return nullptr;
    }
    // A cached download hands out only its asset bundle, never bytes.
    if (www->GetKind() == WWW::kCachedRequest)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "WWWAudioClipStream::CreateClip: %s is a cached download, which holds only an asset bundle",
                        www->GetUrl().c_str());
        return nullptr;
    }
    // A local copy keeps the text behind c_str() valid for the whole call below.
    const core::string url = www->GetUrl();
    auto* stream = NewObjectLabeled<WWWAudioClipStream>(kMemAudio, __FILE__, __LINE__, www);
    if (stream == nullptr)
        return nullptr;
    // The stream is handed over here; this function neither frees it nor uses it afterwards.
    return audio->CreateClipFromStream(stream, url.c_str(), flags);
}
