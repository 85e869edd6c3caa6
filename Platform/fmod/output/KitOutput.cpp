/*
 * Maps an FMOD output type and the current test switches to an output kind, then builds that kind
 * through a table of factories indexed by the enum. Offline switches are consulted at the time of
 * the choice, so they must be set before it.
 */
#include "Platform/fmod/output/KitOutput.h"

#include "Platform/fmod/KitSwitches.h"

namespace fmodkit
{
namespace
{
using KitOutputFactory = std::unique_ptr<KitOutput> (*)();
// Order must match KitOutputKind, since the kind is the index; the assertion below checks only the
// count.
constexpr KitOutputFactory kKitOutputFactories[] = {
    &CreateNullOutput,
    &CreateDeviceOutput,
    &CreateOfflineCaptureOutput,
    &CreateOfflineWavWriterOutput,
};
static_assert(sizeof(kKitOutputFactories) / sizeof(kKitOutputFactories[0]) == static_cast<size_t>(KitOutputKind::Count),
              "one factory per output kind");
} // namespace

KitOutputKind ChooseOutputKind(FMOD_OUTPUTTYPE type)
{
    switch (type)
    {
    case FMOD_OUTPUTTYPE_NOSOUND_NRT:
        return KitOutputKind::OfflineCapture;
    case FMOD_OUTPUTTYPE_WAVWRITER_NRT:
        return KitOutputKind::OfflineWavWriter;
    case FMOD_OUTPUTTYPE_WAVWRITER:
        return KitOutputKind::OfflineWavWriter;
    case FMOD_OUTPUTTYPE_NOSOUND:
        return FMODKit::OfflineOutput() ? KitOutputKind::OfflineCapture : KitOutputKind::Null;
    default:
        // Fake drivers stand for a device in tests; they never open SDL2.
        if (FMODKit::OfflineOutput() || FMODKit::FakeDriverCount() >= 0)
            return KitOutputKind::OfflineCapture;
        return KitOutputKind::Device;
    }
}

std::unique_ptr<KitOutput> CreateOutput(KitOutputKind kind)
{
    const size_t index = static_cast<size_t>(kind);
    // Count and values beyond it yield null instead of reading past the table.
    if (index >= static_cast<size_t>(KitOutputKind::Count))
        return nullptr;
    return kKitOutputFactories[index]();
}
} // namespace fmodkit
