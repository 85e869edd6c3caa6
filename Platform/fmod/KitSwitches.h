#pragma once
// The audio kit's switches: named process-wide settings that tests,
// benchmarks and the headless tools set to steer the kit (drivers reported,
// failing inits, held opens, the offline output, the WAV writer's path, the
// sound layer's wait for opens). Any thread may set or read them; set the
// output switches before System::init, which chooses the output there.
// ResetSwitches puts every one back to its default.
#include <cstddef>
#include <vector>

namespace FMOD
{
class System;
}

namespace FMODKit
{
// Drivers that System::getNumDrivers reports; with a count set, the device
// output is the offline capture. -1 (the default) asks SDL2.
void SetFakeDriverCount(int count);
int FakeDriverCount();
// The next n calls of System::init fail with FMOD_ERR_OUTPUT_INIT.
void FailNextInits(int count);
// While held, FMOD_NONBLOCKING opens wait in FMOD_OPENSTATE_LOADING until
// ReleaseHeldOpens (or until the hold is switched off).
void SetHoldBackOpens(bool hold);
void ReleaseHeldOpens();
// How long the sound layer waits for opens to end before it gives up on
// releasing them (when it flushes disposed sounds and at its shutdown):
// 5000 ms by default; a value below 1 ms is taken as 1 ms.
void SetOpenWaitLimitMilliseconds(int milliseconds);
int OpenWaitLimitMilliseconds();
// The kit switch: NOSOUND and the device output become the offline capture,
// where each System::update mixes exactly one block on the caller's thread.
void SetOfflineOutput(bool offline);
bool OfflineOutput();
// Where the WAV-writer outputs write their file at close ("velto_audio.wav"
// when never set).
void SetWavWriterPath(const char* path);
// The interleaved frames the offline capture of that system has received.
std::vector<float> CapturedSamples(FMOD::System* system);
void ClearCapturedSamples(FMOD::System* system);
// The reverbs that system has made and not yet released.
int LiveReverbCount(FMOD::System* system);
// Makes the next System::update raise the device-list-changed callback.
void RaiseDeviceListChanged(FMOD::System* system);
// Puts every switch back to its default.
void ResetSwitches();
} // namespace FMODKit
