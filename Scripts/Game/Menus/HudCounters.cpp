#include "Scripts/Game/Menus/HudCounters.h"

#include <string>

#include "Scripts/Game/Combat/Wave.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Flow/WaveManager.h"
#include "Scripts/Game/GameSupport.h"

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
    HudShowNumber(text, WaveManager::get_Instance()->GetWaveCount());
}

void TextWavesNum::DescribeClass(ambrel::ClassBuilder<TextWavesNum>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>().VELTO_FIELD(TextWavesNum, text);
}

// ---- WaveNumberText ----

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
        HudShowNumber(text, manager->GetCurrentIndex());
    else
        text->set_text(Text(TextWavesNum::kEndText));
}

void WaveNumberText::OnRestarted()
{
    HudShowNumber(text, WaveManager::get_Instance()->GetCurrentIndex());
}

void WaveNumberText::DescribeClass(ambrel::ClassBuilder<WaveNumberText>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>().VELTO_FIELD(WaveNumberText, text);
}
} // namespace tovanix
