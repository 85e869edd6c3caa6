#pragma once
// The kit's outputs: one interface, one folder entry each, one selection
// table. The null output (NOSOUND) mixes on a timer thread and discards; the
// offline outputs mix one block per System::update on the caller's thread.
#include <memory>
#include <string>
#include <vector>

#include "Platform/fmod/FMOD.h"

namespace fmodkit
{
struct SystemImpl;

class KitOutput
{
public:
    virtual ~KitOutput() = default;
    // Opens the output for the system's rate, channels and block length.
    virtual FMOD_RESULT Start(SystemImpl& system) = 0;
    // Stops mixing; after it returns no mixing thread touches the system.
    virtual void Stop() = 0;
    // True for the offline outputs: System::update mixes one block and hands it over.
    virtual bool MixesOnUpdate() const { return false; }
    virtual void Receive(const float* /*frames*/, unsigned int /*count*/, int /*channels*/) {}
    virtual std::vector<float>* Captured() { return nullptr; }
};

enum class KitOutputKind
{
    Null,
    Device,
    OfflineCapture,
    OfflineWavWriter,
    Count
};

// The output a system with that type and the current switches uses.
KitOutputKind ChooseOutputKind(FMOD_OUTPUTTYPE type);
std::unique_ptr<KitOutput> CreateOutput(KitOutputKind kind);

std::unique_ptr<KitOutput> CreateNullOutput();
std::unique_ptr<KitOutput> CreateDeviceOutput();
std::unique_ptr<KitOutput> CreateOfflineCaptureOutput();
std::unique_ptr<KitOutput> CreateOfflineWavWriterOutput();
// Device names SDL2 reports for playback; empty when its audio cannot start.
std::vector<std::string> DeviceOutputNames();
} // namespace fmodkit
