/*
 * Animates towers by shifting the texture offset of a material so that one frame of a sheet shows
 * at a time. The charge sprite is driven from outside: Init must run first to take the material
 * and work out the frame size, after which the weapon's charge picks the frame, and a flag
 * remembers which of the two sheets is in use so that textures are swapped only on a change. The
 * strip animation drives itself through engine messages, from Start through Update to OnDestroy.
 */
#include "Scripts/Game/Combat/TowerChargeSprite.h"

#include "Scripts/Game/Combat/TowerWeapon.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
void TowerChargeSprite::Init()
{
    if (!VeltoEngine::Object::Exists(partObject))
        return;
    // Frames count from 0, so a sheet of 2 rows and 4 columns ends at frame 7. Both textures share
    // this layout, because the ready loop uses the same lastFrame and frameSize.
    lastFrame = rows * columns - 1;
    offset = VeltoEngine::Vector2(0.0f, 0.0f);
    frameSize = VeltoEngine::Vector2(1.0f / static_cast<float>(columns), 1.0f / static_cast<float>(rows));
    material = partObject->GetComponent<VeltoEngine::Renderer>()->get_material();
    if (VeltoEngine::Object::Exists(readyTexture))
        material->set_mainTexture(readyTexture);
    SetFrame(lastFrame);
    partObject->SetActive(false);
}

// Frames run along a row first. With 4 columns and 2 rows, frame 6 is column 2 of row 1, giving
// the offset (0.5, 0.5).
void TowerChargeSprite::SetFrame(int32_t frame)
{
    if (!VeltoEngine::Object::Exists(partObject))
        return;
    currentFrame = frame;
    // A sheet stored without columns reads as one column rather than
    // dividing by zero.
    const int32_t perRow = columns > 0 ? columns : 1;
    const int32_t column = frame % perRow;
    const int32_t row = frame / perRow;
    offset = VeltoEngine::Vector2(frameSize.x * static_cast<float>(column), static_cast<float>(row) * frameSize.y);
    material->set_mainTextureOffset(offset);
}

// Showing the part refreshes it at once, so it does not appear with an outdated frame. The weapon
// is read only when switching on.
void TowerChargeSprite::SetActive(bool on, Ref<TowerWeapon> weapon)
{
    if (!VeltoEngine::Object::Exists(partObject))
        return;
    partObject->SetActive(on);
    if (on)
        UpdateFromWeapon(weapon);
}

void TowerChargeSprite::UpdateFromWeapon(Ref<TowerWeapon> weapon)
{
    if (!VeltoEngine::Object::Exists(partObject))
        return;
    Update(weapon->GetChargeFraction());
}

void TowerChargeSprite::Update(float charge)
{
    if (!VeltoEngine::Object::Exists(partObject))
        return;
    // Runs once per reload, at the moment the charge is full. loopFrame is not reset, so the ready
    // loop later goes on from where it last stopped.
    if (charge >= 1.0f && charging)
    {
        charging = false;
        if (VeltoEngine::Object::Exists(readyTexture))
            material->set_mainTexture(readyTexture);
        SetFrame(lastFrame);
        loopTimer = 0.0f;
    }
    if (charge < 1.0f && !charging)
    {
        charging = true;
        if (VeltoEngine::Object::Exists(chargingTexture))
            material->set_mainTexture(chargingTexture);
        SetFrame(0);
    }
    if (charging)
    {
        // With lastFrame 7, a charge of 0.5 gives 3.5 and frame 4, and 0.95 gives 6.65 and frame
        // 7, so the last frame can show slightly before the weapon is ready. The comparison below
        // saves setting an unchanged offset.
        const int32_t frame = VeltoEngine::Mathf::RoundToIntEven(static_cast<float>(lastFrame) * charge);
        if (frame != currentFrame)
            SetFrame(frame);
        return;
    }
    // Without a ready sheet there is nothing to loop, and the last charging frame stays up.
    if (!VeltoEngine::Object::Exists(readyTexture))
        return;
    loopTimer += GameClock::GetDeltaTime();
    if (loopTimer >= frameTime)
    {
        loopTimer = 0.0f;
        loopFrame = loopFrame >= lastFrame ? 0 : loopFrame + 1;
        SetFrame(loopFrame);
    }
}

// The material taken in Init is this part's own instance, so it has to be destroyed explicitly.
void TowerChargeSprite::DestroyMaterial()
{
    if (!VeltoEngine::Object::Exists(partObject))
        return;
    VeltoEngine::Object::DestroyNoDelay(material);
}

void TowerChargeSprite::DescribeClass(ambrel::ClassBuilder<TowerChargeSprite>& c)
{
    // Separates values worked out by Init and Update from the authored ones: the layout, the part,
    // the textures and frameTime.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.VELTO_FIELD(TowerChargeSprite, rows)
        .VELTO_FIELD(TowerChargeSprite, columns)
        .VELTO_FIELD(TowerChargeSprite, partObject)
        .VELTO_FIELD(TowerChargeSprite, chargingTexture)
        .VELTO_FIELD(TowerChargeSprite, readyTexture)
        .VELTO_FIELD(TowerChargeSprite, frameTime)
        .VELTO_FIELD(TowerChargeSprite, lastFrame, kRunTime)
        .VELTO_FIELD(TowerChargeSprite, material, kRunTime)
        .VELTO_FIELD(TowerChargeSprite, loopFrame, kRunTime)
        .VELTO_FIELD(TowerChargeSprite, loopTimer, kRunTime)
        .VELTO_FIELD(TowerChargeSprite, charging, kRunTime)
        .VELTO_FIELD(TowerChargeSprite, currentFrame, kRunTime)
        .VELTO_FIELD(TowerChargeSprite, offset, kRunTime)
        .VELTO_FIELD(TowerChargeSprite, frameSize, kRunTime)
        .VELTO_METHOD(TowerChargeSprite, Init)
        .VELTO_METHOD(TowerChargeSprite, SetFrame)
        .VELTO_METHOD(TowerChargeSprite, SetActive)
        .VELTO_METHOD(TowerChargeSprite, UpdateFromWeapon)
        .VELTO_METHOD(TowerChargeSprite, Update)
        .VELTO_METHOD(TowerChargeSprite, DestroyMaterial);
}

// Frame count and duration are both divisors and must not be zero. 8 frames over 4 seconds give a
// height of 0.125 and 2 frames per second.
void TowerStripAnimation::Start()
{
    frameSize.y = 1.0f / static_cast<float>(frameCount);
    framesPerSecond = static_cast<float>(frameCount) / duration;
    material = GetComponent<VeltoEngine::Renderer>()->get_material();
}

// progress counts in frames, not seconds. One call moves on by at most one frame, but the
// remainder is kept, so after a slow engine frame the following calls catch up.
void TowerStripAnimation::Update()
{
    progress += VeltoEngine::Time::get_deltaTime() * framesPerSecond;
    if (progress < 1.0f)
        return;
    progress -= 1.0f;
    // Stops at the last frame instead of wrapping; later calls only set the same offset again.
    if (frame + 1 < frameCount)
        frame += 1;
    // The offset goes downwards from zero: frame 2 of 8 gives -0.25.
    offset.y = -(frameSize.y * static_cast<float>(frame));
    material->set_mainTextureOffset(offset);
}

void TowerStripAnimation::OnDestroy()
{
    VeltoEngine::Object::DestroyNoDelay(material);
}

void TowerStripAnimation::DescribeClass(ambrel::ClassBuilder<TowerStripAnimation>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(TowerStripAnimation, duration)
        .VELTO_FIELD(TowerStripAnimation, frameCount)
        .VELTO_FIELD(TowerStripAnimation, offset, kRunTime)
        .VELTO_FIELD(TowerStripAnimation, frameSize, kRunTime)
        .VELTO_FIELD(TowerStripAnimation, progress, kRunTime)
        .VELTO_FIELD(TowerStripAnimation, frame, kRunTime)
        .VELTO_FIELD(TowerStripAnimation, framesPerSecond, kRunTime)
        .VELTO_FIELD(TowerStripAnimation, material, kRunTime)
        .VELTO_METHOD(TowerStripAnimation, Start)
        .VELTO_METHOD(TowerStripAnimation, Update)
        .VELTO_METHOD(TowerStripAnimation, OnDestroy);
}
} // namespace tovanix
