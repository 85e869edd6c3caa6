/*
 * Drives one button's gauge, highlight and wobble, and turns a press into a dragged tower. Awake
 * stores the quad's resting geometry, Start fetches the tower whose cost sets the goal, and Update
 * eases shownFill toward money over cost and redraws the quad from the resting values. Press and
 * Refresh compare money with cost themselves, so neither depends on how far the gauge has eased.
 * Awake and Start must have run first, because the other methods use ownTransform and tower
 * without testing them.
 */
#include "Scripts/Game/Flow/GUITowerButton.h"

#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Effects/ColourFades.h"
#include "Scripts/Game/Effects/FxManager.h"
#include "Scripts/Game/Effects/GuiQuads.h"
#include "Scripts/Game/Effects/SoundPlayer.h"
#include "Scripts/Game/Flow/GUICamera.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Time.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
constexpr uint32_t kButtonRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
constexpr float kEase = 0.1f;
constexpr float kCompleteAt = 0.99f;
constexpr float kSnapDistance = 0.01f;

// The quad keeps texture coordinates with v from the bottom edge; the
// gauge works with v from the top edge.
float TopOf(Ref<FastGUITextureC> quad)
{
    return 1.0f - quad->uvMax.y;
}
float BottomOf(Ref<FastGUITextureC> quad)
{
    return 1.0f - quad->uvMin.y;
}
} // namespace

// Must read the quad before the gauge is first drawn: SetQuadTopAndHeight overwrites uvMax.y and
// size.y, so a later reading would take a partly filled gauge for the full one.
void GUITowerButton::Awake()
{
    ownTransform = get_transform();
    restScale = ownTransform->get_localScale();
    restTop = TopOf(fillQuad);
    restBottom = BottomOf(fillQuad);
    fullHeight = fillQuad->size.y;
    span = restBottom - restTop;
}

void GUITowerButton::Start()
{
    if (!VeltoEngine::Object::Exists(towerPrefab))
        VeltoEngine::Debug::LogAsError(Ref<System::Object>(Text(texts::kTowerButtonNoPrefab)));
    tower = towerPrefab->GetComponent<Tower>();
    if (ownTransform->get_childCount() == 0)
        VeltoEngine::Debug::LogAsMessage(Ref<System::Object>(Text(texts::kTowerButtonNoChildren)));
    // Starting full on both sides means a tower affordable from the beginning plays no ready
    // sound. With too little money the first Update lowers the target and the gauge drains.
    shownFill = 1.0f;
    targetFill = 1.0f;
    waitingOverlay->set_enabled(false);
}

void GUITowerButton::Update()
{
    // This also skips the wobble below, so an unavailable button keeps the scale it last had.
    if (!available)
        return;
    const float money = GameStatus::get_Instance()->GetMoney();
    const int32_t cost = tower->GetLevelCost();
    // Money 150 against cost 200 gives 0.75; money 300 would give 1.5 and is held at 1, the value
    // the completion test compares with.
    targetFill = VeltoEngine::Mathf::ClampFloat(money / static_cast<float>(cost), 0.0f, 1.0f);
    if (shownFill != targetFill)
    {
        shownFill = VeltoEngine::Mathf::LerpClamped(shownFill, targetFill, kEase);
        // Easing only approaches 1, so 0.99 counts as full. Setting shownFill to exactly 1 then
        // makes it equal to the target, which keeps the sound and effect to one per filling.
        if (shownFill >= kCompleteAt && targetFill == 1.0f)
        {
            shownFill = 1.0f;
            SoundPlayer::get_Instance()->Play(kReadySound);
            const VeltoEngine::Vector3 own = ownTransform->get_position();
            FxManager::get_Instance()->PlayAt(kReadyEffect,
                                              VeltoEngine::Vector3(own.x + fillQuad->size.x * 0.5f, own.y, own.z));
            waitingOverlay->set_enabled(false);
            readyHighlight->SetVisible(true);
            SetQuadTopAndHeight(restTop, fullHeight);
        }
        else
        {
            // The overlay's enabled flag doubles as the waiting state, so the swap with the
            // highlight happens once when filling begins and not on each frame.
            if (!waitingOverlay->get_enabled())
            {
                waitingOverlay->set_enabled(true);
                readyHighlight->SetVisible(false);
            }
            // Below 0.99 the gap to a full target is still over 0.01, so this snap settles partial
            // targets and leaves completion to the branch above.
            if (VeltoEngine::Mathf::Abs(shownFill - targetFill) < kSnapDistance)
                shownFill = targetFill;
            UpdateFill();
        }
    }
    if (wobbling)
        Wobble();
}

void GUITowerButton::UpdateFill()
{
    // Second easing of the frame after the one in Update: a gauge at 0 with target 1 goes to 0.1
    // there and to 0.19 here.
    shownFill = VeltoEngine::Mathf::LerpClamped(shownFill, targetFill, kEase);
    // The bottom edge stays put and the top moves. With restTop 0.2, restBottom 0.6 and shownFill
    // 0.5 the top is 0.6 - 0.5 * 0.9 * 0.4 = 0.42 and the height 45% of full, so the texture is
    // cropped and not squeezed.
    SetQuadTopAndHeight(restBottom - shownFill * kFillingShare * span, fullHeight * shownFill * kFillingShare);
}

void GUITowerButton::SetQuadTopAndHeight(float top, float height)
{
    fillQuad->uvMax.y = 1.0f - top;
    fillQuad->size.y = height;
    fillQuad->ApplyUVs();
    fillQuad->ApplyVertices();
}

void GUITowerButton::Wobble()
{
    wobbleAngle += VeltoEngine::Time::get_deltaTime() * wobbleSpeed;
    // Computed from restScale and not from the current scale, so the swing cannot accumulate. An
    // amount of 0.1 keeps the scale between 0.9 and 1.1 of rest.
    ownTransform->set_localScale(restScale + restScale * wobbleAmount * VeltoEngine::Mathf::Sin(wobbleAngle));
}

void GUITowerButton::SetWobbling(bool value)
{
    wobbling = value;
    if (value)
        return;
    wobbleAngle = 0.0f;
    ownTransform->set_localScale(restScale);
}

void GUITowerButton::Press(int32_t fingerId)
{
    // Only tests the money; nothing is deducted here. GameStatus::PayTower takes the same
    // GetLevelCost.
    const bool affordable = GameStatus::get_Instance()->GetMoney() >= static_cast<float>(tower->GetLevelCost());
    if (locked || !available || !affordable)
    {
        SoundPlayer::get_Instance()->Play(kRefusedSound);
        return;
    }
    Ref<Level> level = Level::get_Instance();
    if (GameClock::GetSpeed() <= 0 || level->GetState() != kLevelRunning)
        return;
    Ref<VeltoEngine::Camera> camera = GUICamera::get_Instance()->GetCamera();
    const VeltoEngine::Vector3 point =
        ownTransform->get_position() + VeltoEngine::Vector3(fillQuad->size.x * 0.5f, fillQuad->size.y * 0.5f, 0.0f);
    const VeltoEngine::Vector3 screen = camera->WorldToScreenPoint(point);
    level->SpawnDraggedTower(towerPrefab, fingerId, screen.x, screen.y);
    SoundPlayer::get_Instance()->Play(kPressSound);
}

void GUITowerButton::Refresh(bool isAvailable)
{
    available = isAvailable;
    // Judged by money alone, so the highlight can show while the gauge is still easing.
    readyHighlight->SetVisible(GameStatus::get_Instance()->GetMoney() >= static_cast<float>(tower->GetLevelCost()));
}

int32_t GUITowerButton::GetTowerType()
{
    return tower->GetTowerType();
}

void GUITowerButton::DescribeClass(ambrel::ClassBuilder<GUITowerButton>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(GUITowerButton, towerPrefab)
        .VELTO_FIELD(GUITowerButton, waitingOverlay)
        .VELTO_FIELD(GUITowerButton, fillQuad)
        .VELTO_FIELD(GUITowerButton, readyHighlight)
        .VELTO_FIELD(GUITowerButton, wobbleSpeed)
        .VELTO_FIELD(GUITowerButton, wobbleAmount)
        .VELTO_FIELD(GUITowerButton, tower, kButtonRunTime)
        .VELTO_FIELD(GUITowerButton, available, kButtonRunTime)
        .VELTO_FIELD(GUITowerButton, locked, kButtonRunTime)
        .VELTO_FIELD(GUITowerButton, wobbling, kButtonRunTime)
        .VELTO_FIELD(GUITowerButton, restTop, kButtonRunTime)
        .VELTO_FIELD(GUITowerButton, restBottom, kButtonRunTime)
        .VELTO_FIELD(GUITowerButton, span, kButtonRunTime)
        .VELTO_FIELD(GUITowerButton, fullHeight, kButtonRunTime)
        .VELTO_FIELD(GUITowerButton, shownFill, kButtonRunTime)
        .VELTO_FIELD(GUITowerButton, targetFill, kButtonRunTime)
        .VELTO_FIELD(GUITowerButton, wobbleAngle, kButtonRunTime)
        .VELTO_FIELD(GUITowerButton, ownTransform, kButtonRunTime)
        .VELTO_FIELD(GUITowerButton, restScale, kButtonRunTime)
        .VELTO_METHOD(GUITowerButton, Press)
        .VELTO_METHOD(GUITowerButton, Refresh)
        .VELTO_METHOD(GUITowerButton, SetAvailable)
        .VELTO_METHOD(GUITowerButton, IsLocked)
        .VELTO_METHOD(GUITowerButton, SetLocked)
        .VELTO_METHOD(GUITowerButton, IsWobbling)
        .VELTO_METHOD(GUITowerButton, SetWobbling)
        .VELTO_METHOD(GUITowerButton, GetTowerType)
        .VELTO_METHOD(GUITowerButton, OnShown);
}
} // namespace tovanix
