/*
 * Runs the showcase as a four-state cycle. Show instantiates an item and either presents it or
 * queues it; Present starts it as Appearing, and its clip event or GrowStep moves it to Waiting,
 * where Update reacts to input by calling Dismiss. The two ways out of Disappearing, OnItemHidden
 * and ShrinkStep, take the next queued item or return to Idle through FinishQueue. The static
 * Instance is how an item's clip events find the showcase. StagePulse and ConstantSpin share no
 * state with it and change only their own transform.
 */
#include "Scripts/Game/Menus/UnlockShowcase.h"

#include <cmath>

#include "Scripts/Game/Flow/TapSelection.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/EventChains.h"
#include "Scripts/Game/Menus/StageSelector.h"
#include "Scripts/VeltoEngine/Animation.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
namespace
{
void ShowcaseSound(Ref<VeltoEngine::AudioSource> sound)
{
    if (VeltoEngine::Object::Exists(sound))
        sound->PlayNow();
}

void ShowcaseClip(Ref<VeltoEngine::GameObject> item, const char* clip)
{
    // A missing item or one without an Animation is passed over in silence, so the clip is
    // optional for the presentation.
    if (!VeltoEngine::Object::Exists(item))
        return;
    Ref<VeltoEngine::Animation> animation = item->GetComponent<VeltoEngine::Animation>();
    if (VeltoEngine::Object::Exists(animation))
        animation->PlayByName(Text(clip));
}
} // namespace

// ---- UnlockShowcase ----

void UnlockShowcase::add_Finished(Ref<ShowcaseHandler> handler)
{
    auto& statics = Statics<UnlockShowcase>();
    AddEventHandler(statics.Finished, handler);
}

void UnlockShowcase::remove_Finished(Ref<ShowcaseHandler> handler)
{
    auto& statics = Statics<UnlockShowcase>();
    RemoveEventHandler(statics.Finished, handler);
}

void UnlockShowcase::Awake()
{
    auto& statics = Statics<UnlockShowcase>();
    if (VeltoEngine::Object::Exists(statics.Instance) && statics.Instance.Get() != this)
        VeltoEngine::Debug::LogAsErrorWithContext(Ref<System::Object>(Text(kDuplicateLog)), Ref<Object>(this));
    // The newest instance wins: the error is logged, but the slot changes hands anyway.
    statics.Instance = Ref<UnlockShowcase>(this);
    if (queue.GetObject() == nullptr)
        queue = New<ShowcaseItemList>();
}

void UnlockShowcase::OnDestroy()
{
    auto& statics = Statics<UnlockShowcase>();
    // A showcase that was replaced earlier must not clear the slot its successor now holds.
    if (statics.Instance.Get() == this)
        statics.Instance = nullptr;
}

void UnlockShowcase::Show(Ref<VeltoEngine::GameObject> prefab)
{
    if (!VeltoEngine::Object::Exists(prefab))
        return;
    // Lets Show work even when Awake has not run yet.
    if (queue.GetObject() == nullptr)
        queue = New<ShowcaseItemList>();
    Ref<VeltoEngine::GameObject> item = VeltoEngine::Object::InstantiateAt(prefab, get_transform()->get_position(),
                                                                           VeltoEngine::Quaternion::Identity());
    item->get_transform()->SetParent(get_transform(), true);
    // The queue holds finished instances, not prefabs. Input is left alone here because the Show
    // that left Idle has already disabled it.
    if (state != ShowcaseState::Idle)
    {
        queue->Add(item);
        return;
    }
    TapSelection::SetInputEnabled(false);
    Present(item);
}

void UnlockShowcase::Present(Ref<VeltoEngine::GameObject> item)
{
    currentItem = item;
    // Read before the clip or a scale step can change it, since GrowStep and ShrinkStep work out
    // every size from this value.
    itemScale = item->get_transform()->get_localScale();
    timer = 0.0f;
    state = ShowcaseState::Appearing;
    ShowcaseClip(item, kAppearClip);
    ShowcaseSound(appearSound);
}

void UnlockShowcase::Update()
{
    if (state != ShowcaseState::Waiting)
        return;
    // The blocker holds back only the key: while it is active Escape is ignored, but mouse button
    // 0 still dismisses.
    const bool escape = VeltoEngine::Input::GetKeyDownByCode(kEscapeKey) &&
                        !(VeltoEngine::Object::Exists(escapeBlocker) && escapeBlocker->get_activeSelf());
    if (VeltoEngine::Input::GetMouseButtonDown(0) || escape)
        Dismiss();
}

void UnlockShowcase::Dismiss()
{
    // Shrinking counts down, so the timer starts from the full time whatever value it had before.
    timer = scaleTime;
    state = ShowcaseState::Disappearing;
    ShowcaseClip(currentItem, kDisappearClip);
    ShowcaseSound(disappearSoundA);
    ShowcaseSound(disappearSoundB);
}

void UnlockShowcase::ShowNext()
{
    // The caller must have checked that the queue is not empty. Items leave in the order Show
    // added them.
    Ref<VeltoEngine::GameObject> next = queue->get_Item(0);
    queue->RemoveAt(0);
    Present(next);
}

void UnlockShowcase::FinishQueue(bool resumeIntro)
{
    // Idle and the input come before the calls below, because those may lead to a new Show. That
    // Show then presents at once and disables input itself; in the other order its item would be
    // queued behind a showcase that has already ended.
    currentItem = nullptr;
    state = ShowcaseState::Idle;
    TapSelection::SetInputEnabled(true);
    // The argument picks who hears of the end: ShrinkStep passes true and the stage selector
    // resumes its intro without Finished being raised, while OnItemHidden passes false and only
    // Finished is raised.
    if (resumeIntro)
    {
        Ref<StageSelector> selector = Statics<StageSelector>().Instance;
        if (VeltoEngine::Object::Exists(selector))
            selector->ResumeIntro();
        return;
    }
    if (Ref<ShowcaseHandler> handlers = Statics<UnlockShowcase>().Finished)
        handlers->Invoke();
}

void UnlockShowcase::OnItemHidden()
{
    // Has to come before ShowNext, because Present overwrites currentItem and the old object could
    // then no longer be reached from here.
    if (VeltoEngine::Object::Exists(currentItem))
        VeltoEngine::Object::DestroyNoDelay(currentItem);
    if (queue->Count() > 0)
        ShowNext();
    else
        FinishQueue(false);
}

void UnlockShowcase::GrowStep()
{
    timer += VeltoEngine::Time::get_deltaTime();
    // With scaleTime 0.5, a timer of 0.2 gives 0.4 of the full size. A step to 0.52 is cut back to
    // 0.5, so growth ends at exactly itemScale. scaleTime is a divisor and must be above 0.
    if (timer >= scaleTime)
    {
        state = ShowcaseState::Waiting;
        timer = scaleTime;
    }
    if (VeltoEngine::Object::Exists(currentItem))
        currentItem->get_transform()->set_localScale(itemScale * (timer / scaleTime));
}

void UnlockShowcase::ShrinkStep()
{
    timer -= VeltoEngine::Time::get_deltaTime();
    // With scaleTime 0.5, a timer of 0.1 leaves a fifth of the size. At 0 or below the item is
    // finished, so the ratio never turns negative.
    if (timer > 0.0f)
    {
        if (VeltoEngine::Object::Exists(currentItem))
            currentItem->get_transform()->set_localScale(itemScale * (timer / scaleTime));
        return;
    }
    if (VeltoEngine::Object::Exists(currentItem))
    {
        currentItem->get_transform()->set_localScale(VeltoEngine::Vector3(0.0f, 0.0f, 0.0f));
        VeltoEngine::Object::DestroyNoDelay(currentItem);
    }
    timer = 0.0f;
    if (queue->Count() > 0)
        ShowNext();
    else
        FinishQueue(true);
}

void UnlockShowcase::DescribeClass(ambrel::ClassBuilder<UnlockShowcase>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(UnlockShowcase, scaleTime)
        .VELTO_FIELD(UnlockShowcase, appearSound)
        .VELTO_FIELD(UnlockShowcase, disappearSoundB)
        .VELTO_FIELD(UnlockShowcase, disappearSoundA)
        .VELTO_FIELD(UnlockShowcase, escapeBlocker)
        .VELTO_FIELD(UnlockShowcase, currentItem, kRunTime)
        .VELTO_FIELD(UnlockShowcase, queue, kRunTime)
        .VELTO_FIELD(UnlockShowcase, timer, kRunTime)
        .VELTO_FIELD(UnlockShowcase, state, kRunTime)
        .VELTO_FIELD(UnlockShowcase, itemScale, kRunTime)
        .VELTO_METHOD(UnlockShowcase, add_Finished)
        .VELTO_METHOD(UnlockShowcase, remove_Finished)
        .VELTO_METHOD(UnlockShowcase, Awake)
        .VELTO_METHOD(UnlockShowcase, OnDestroy)
        .VELTO_METHOD(UnlockShowcase, Update)
        .VELTO_METHOD(UnlockShowcase, Show)
        .VELTO_METHOD(UnlockShowcase, IsWaiting)
        .VELTO_METHOD(UnlockShowcase, Dismiss)
        .VELTO_METHOD(UnlockShowcase, SetWaiting)
        .VELTO_METHOD(UnlockShowcase, OnItemHidden)
        .VELTO_METHOD(UnlockShowcase, GrowStep)
        .VELTO_METHOD(UnlockShowcase, ShrinkStep);
}

// ---- ShowcaseItemEvents ----

void ShowcaseItemEvents::OnAppeared()
{
    Ref<UnlockShowcase> showcase = UnlockShowcase::get_Instance();
    // Clearing active cuts this item's clip events off from the showcase without removing the
    // component.
    if (active && VeltoEngine::Object::Exists(showcase))
        showcase->SetWaiting();
}

void ShowcaseItemEvents::OnDisappeared()
{
    Ref<UnlockShowcase> showcase = UnlockShowcase::get_Instance();
    if (active && VeltoEngine::Object::Exists(showcase))
        showcase->OnItemHidden();
}

void ShowcaseItemEvents::DescribeClass(ambrel::ClassBuilder<ShowcaseItemEvents>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(ShowcaseItemEvents, active)
        .VELTO_METHOD(ShowcaseItemEvents, OnAppeared)
        .VELTO_METHOD(ShowcaseItemEvents, OnDisappeared);
}

// ---- StagePulse ----

void StagePulse::Start()
{
    // Taken once, before the first pulse, so that the pulse always swings around the original
    // size.
    baseScale = get_transform()->get_localScale();
}

void StagePulse::Update()
{
    // Computed from baseScale and not from the current scale, so the frames do not add up. With
    // amplitude 0.2 the size runs between 0.8 and 1.2 of the base, one breath taking about 1.05
    // seconds.
    get_transform()->set_localScale(baseScale + baseScale * (amplitude * std::sin(phase)));
    phase += VeltoEngine::Time::get_deltaTime() * kPhaseSpeed;
}

void StagePulse::DescribeClass(ambrel::ClassBuilder<StagePulse>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(StagePulse, amplitude)
        .VELTO_FIELD(StagePulse, baseScale, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(StagePulse, phase)
        .VELTO_METHOD(StagePulse, Start)
        .VELTO_METHOD(StagePulse, Update);
}

// ---- ConstantSpin ----

void ConstantSpin::Start()
{
    cachedTransform = get_transform();
}

void ConstantSpin::Update()
{
    if (cachedTransform.GetObject() == nullptr)
        cachedTransform = get_transform();
    // The step multiplies from the left, so it turns around the outer axes and not the object's
    // own turned ones. A step of 1 degree gives 60 degrees a second at 60 frames a second, and 30
    // at 30.
    cachedTransform->set_rotation(VeltoEngine::Quaternion::FromEulerVector(step) * cachedTransform->get_rotation());
}

void ConstantSpin::DescribeClass(ambrel::ClassBuilder<ConstantSpin>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(ConstantSpin, step)
        .VELTO_FIELD(ConstantSpin, cachedTransform, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_METHOD(ConstantSpin, Start)
        .VELTO_METHOD(ConstantSpin, Update);
}
} // namespace tovanix
