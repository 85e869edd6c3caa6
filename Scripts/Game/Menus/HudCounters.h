#pragma once
// HUD wave counters: 3D texts refreshed on game events, not every frame.
// TextWavesNum shows the level's wave count, then the waves still to come as
// each arrives, then the end text; WaveNumberText shows the current wave. A
// restart puts the start-up value back; destroyed counters unsubscribe.
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/TextMesh.h"

namespace tovanix
{
class Wave;

class TextWavesNum : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr const char* kEndText = "-";

    Ref<VeltoEngine::TextMesh> text;

    void Start();
    void OnDestroy();
    void OnWaveArrived(Ref<Wave> wave);
    void OnRestarted();

    static void DescribeClass(ambrel::ClassBuilder<TextWavesNum>& c);
};

class WaveNumberText : public VeltoEngine::MonoBehaviour
{
public:
    Ref<VeltoEngine::TextMesh> text;

    void Start();
    void OnDestroy();
    void OnWaveStarted(Ref<Wave> wave);
    void OnRestarted();

    static void DescribeClass(ambrel::ClassBuilder<WaveNumberText>& c);
};
} // namespace tovanix
