#pragma once
// HUD wave counters: 3D texts refreshed on game events, not every frame.
// TextWavesNum shows the level's wave count, then the waves still to come as
// each arrives, then the end text; WaveNumberText shows the current wave. A
// restart puts the start-up value back; destroyed counters unsubscribe.
// HudStatusText shows the battle's money or lives behind a fixed prefix; the
// game changes both from many places (building, selling, coins, escapes,
// power-ups), so the text follows the level's figures each frame and is
// rewritten only when the whole number shown changes.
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

class HudStatusText : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr int32_t kMoney = 0;
    static constexpr int32_t kLives = 1;

    Ref<VeltoEngine::TextMesh> text;
    // kMoney or kLives.
    int32_t figure = kMoney;
    Ref<System::String> prefix;
    // The number the text shows; none is shown before the first frame.
    bool shown = false;
    int32_t shownValue = 0;

    void Update();

    static void DescribeClass(ambrel::ClassBuilder<HudStatusText>& c);
};
} // namespace tovanix
