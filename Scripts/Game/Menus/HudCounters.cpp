#include "Scripts/Game/Menus/HudCounters.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Scripts/Game/Combat/Wave.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Flow/WaveManager.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"

namespace tovanix
{
namespace
{
void HudShowNumber(Ref<VeltoEngine::TextMesh> text, int32_t number)
{
    text->set_text(Text(std::to_string(number)));
}
} // namespace

// ---- TextWavesNum ----

void TextWavesNum::Start()
{
    OnRestarted();
    Ref<TextWavesNum> self(this);
    Wave::add_Arrived(WaveHandler::Create<&TextWavesNum::OnWaveArrived>(self));
    Level::add_Restarted(LevelRestartHandler::Create<&TextWavesNum::OnRestarted>(self));
}

void TextWavesNum::OnDestroy()
{
    Ref<TextWavesNum> self(this);
    Wave::remove_Arrived(WaveHandler::Create<&TextWavesNum::OnWaveArrived>(self));
    Level::remove_Restarted(LevelRestartHandler::Create<&TextWavesNum::OnRestarted>(self));
}

void TextWavesNum::OnWaveArrived(Ref<Wave>)
{
    const int32_t left = WaveManager::get_Instance()->GetWavesLeft();
    if (left > 0)
        HudShowNumber(text, left);
    else
        text->set_text(Text(kEndText));
}

void TextWavesNum::OnRestarted()
{
    // The GUI scene loaded on its own (from the loader) starts before the
    // stage it brings in: with no wave manager yet the scene's text stays
    // until the first wave arrives.
    Ref<WaveManager> manager = WaveManager::get_Instance();
    if (VeltoEngine::Object::Exists(manager))
        HudShowNumber(text, manager->GetWaveCount());
}

void TextWavesNum::DescribeClass(ambrel::ClassBuilder<TextWavesNum>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(VeltoEngine::NewComponentMenuPath<"Scripts/GUI/TextWavesNum">)
        .VELTO_FIELD(TextWavesNum, text);
}

// ---- WaveNumberText ----

namespace
{
// The number a person reads for the current wave: the first wave is wave 1
// from before it starts until the next one does (the manager's index moves on
// only once a wave has spawned its last group).
int32_t CurrentWaveNumber(const Ref<WaveManager>& manager)
{
    return std::min(manager->GetCurrentIndex() + 1, manager->GetWaveCount());
}
} // namespace

void WaveNumberText::Start()
{
    OnRestarted();
    Ref<WaveNumberText> self(this);
    GameStatus::add_WaveStarted(GameStatusWaveHandler::Create<&WaveNumberText::OnWaveStarted>(self));
    Level::add_Restarted(LevelRestartHandler::Create<&WaveNumberText::OnRestarted>(self));
}

void WaveNumberText::OnDestroy()
{
    Ref<WaveNumberText> self(this);
    GameStatus::remove_WaveStarted(GameStatusWaveHandler::Create<&WaveNumberText::OnWaveStarted>(self));
    Level::remove_Restarted(LevelRestartHandler::Create<&WaveNumberText::OnRestarted>(self));
}

void WaveNumberText::OnWaveStarted(Ref<Wave>)
{
    Ref<WaveManager> manager = WaveManager::get_Instance();
    if (manager->GetWavesLeft() > 0)
        HudShowNumber(text, CurrentWaveNumber(manager));
    else
        text->set_text(Text(TextWavesNum::kEndText));
}

void WaveNumberText::OnRestarted()
{
    // As the waves-left counter: without a stage yet the first wave's start
    // fills it in.
    Ref<WaveManager> manager = WaveManager::get_Instance();
    if (VeltoEngine::Object::Exists(manager))
        HudShowNumber(text, CurrentWaveNumber(manager));
}

void WaveNumberText::DescribeClass(ambrel::ClassBuilder<WaveNumberText>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(VeltoEngine::NewComponentMenuPath<"Scripts/GUI/TextWavesNum">)
        .VELTO_FIELD(WaveNumberText, text);
}

// ---- HudStatusText ----

void HudStatusText::Update()
{
    Ref<GameStatus> status = GameStatus::get_Instance();
    if (!VeltoEngine::Object::Exists(status) || status->stats.GetObject() == nullptr || text.GetObject() == nullptr)
        return;
    // Money is kept as a float (refunds are fractions); the whole coins are shown.
    const int32_t value = figure == kLives ? status->GetLives() : static_cast<int32_t>(std::floor(status->GetMoney()));
    if (shown && value == shownValue)
        return;
    shown = true;
    shownValue = value;
    const std::string lead = prefix.GetObject() != nullptr ? Utf8(prefix) : std::string();
    text->set_text(Text(lead + std::to_string(value)));
}

void HudStatusText::DescribeClass(ambrel::ClassBuilder<HudStatusText>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(HudStatusText, text)
        .VELTO_FIELD(HudStatusText, figure)
        .VELTO_FIELD(HudStatusText, prefix)
        .VELTO_FIELD(HudStatusText, shown, kRunTime)
        .VELTO_FIELD(HudStatusText, shownValue, kRunTime);
}
} // namespace tovanix
