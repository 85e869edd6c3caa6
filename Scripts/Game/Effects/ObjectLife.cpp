/*
 * Small independent components that share no run-time state; each is driven by engine callbacks on
 * its own object. Start methods do one-time setup, such as picking random values, scheduling a
 * spawn or warming up prefabs, and Update methods carry an object towards its removal. Trigger
 * callbacks are passed on to the parent. A reference a component cannot work without raises a
 * NullReferenceException with a message naming the component, while optional ones are skipped.
 */
#include "Scripts/Game/Effects/ObjectLife.h"

#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Effects/SoundPlayer.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Random.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Color;
using VeltoEngine::Vector3;

// Marks fields that are filled in during play and so are kept out of serialization.
constexpr uint32_t kLifeRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;

// Random offset around zero, with extent as the full width: 4 gives a value from -2 to 2, and 0
// gives no spread.
float LifeSpread(float extent)
{
    return VeltoEngine::Random::Range(-extent * 0.5f, extent * 0.5f);
}
} // namespace

// ---- ScatterSpawner ----

void ScatterSpawner::Start()
{
    // Replaces the position the object had in the scene. It must come before the delayed Spawn,
    // which centres the box on the current position.
    get_transform()->set_position(Vector3(0.0f, 1.0f, 1.1f));
    // Spawn is started by its name, so that method has to stay registered in DescribeClass under
    // the same text as kSpawnMethod.
    Invoke(Text(kSpawnMethod), spawnDelay);
    if (playSound)
    {
        Ref<SoundPlayer> player = SoundPlayer::get_Instance();
        if (!VeltoEngine::Object::Exists(player))
            Raise<System::NullReferenceException>("ScatterSpawner: no live sound player");
        player->Play(soundId);
    }
    // The object's own audio source is optional, unlike the sound player above, which must be live
    // once playSound is set.
    if (Ref<VeltoEngine::AudioSource> source = GetComponent<VeltoEngine::AudioSource>();
        VeltoEngine::Object::Exists(source))
        source->PlayNow();
}

void ScatterSpawner::Spawn()
{
    Ref<VeltoEngine::Transform> own = get_transform();
    const Vector3 centre = own->get_position();
    // All copies share the spawner's rotation, but the box offsets are added along the world axes
    // and do not turn with it.
    const VeltoEngine::Quaternion rotation = own->get_rotation();
    for (int32_t i = 0; i < prefabs->Count(); ++i)
    {
        // Each copy a little higher than the one before, so coplanar copies
        // never fight over depth.
        const Vector3 at(centre.x + LifeSpread(size.x), centre.y + LifeSpread(size.y) + static_cast<float>(i) * 0.01f,
                         centre.z + LifeSpread(size.z));
        // The height step adds to the random offset. With centre height 1 and size.y 0, the copies
        // stand at 1.00, 1.01 and 1.02.
        VeltoEngine::Object::InstantiateAt(Ref<VeltoEngine::Object>((*prefabs)[i]), at, rotation);
    }
}

void ScatterSpawner::OnDrawGizmos()
{
    const Vector3 c = get_transform()->get_position();
    const Vector3 h = size * 0.5f;
    EffectGizmos::SetColor(Color(1.0f, 0.92156863f, 0.015686275f, 1.0f));
    // Each bit picks a side on one axis: 1 for x, 2 for y, 4 for z. Corner 5 is therefore +x, -y,
    // +z. Testing for a clear bit below draws each edge from its lower end only, which halves the
    // 24 corner and axis pairs.
    auto corner = [&](int32_t bits) {
        return Vector3(c.x + ((bits & 1) ? h.x : -h.x), c.y + ((bits & 2) ? h.y : -h.y),
                       c.z + ((bits & 4) ? h.z : -h.z));
    };
    // The twelve edges: corner pairs that differ in one axis bit.
    for (int32_t bits = 0; bits < 8; ++bits)
        for (int32_t axis = 1; axis < 8; axis <<= 1)
            if ((bits & axis) == 0)
                EffectGizmos::DrawLine(corner(bits), corner(bits | axis));
}

void ScatterSpawner::DescribeClass(ambrel::ClassBuilder<ScatterSpawner>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(ScatterSpawner, prefabs)
        .VELTO_FIELD(ScatterSpawner, size)
        .VELTO_FIELD(ScatterSpawner, spawnDelay)
        .VELTO_FIELD(ScatterSpawner, playSound)
        .VELTO_FIELD(ScatterSpawner, soundId)
        .VELTO_METHOD(ScatterSpawner, Spawn)
        .VELTO_METHOD(ScatterSpawner, OnDrawGizmos)
        .VELTO_METHOD(ScatterSpawner, Idle);
}

// ---- PopAndFade ----

void PopAndFade::Ctor()
{
    // A default given at construction; the field is registered without the run-time flag, so
    // serialized data can name another property.
    colorProperty = Text("_Color");
}

void PopAndFade::Start()
{
    size = VeltoEngine::Random::Range(sizeMin, sizeMax);
    growTime = VeltoEngine::Random::Range(growTimeMin, growTimeMax);
    // Growth starts from nothing; the Update damping reads this scale back as its starting value.
    visual->set_localScale(Vector3(0.0f, 0.0f, 0.0f));
    // An absolute time, so Update only has to compare it with the clock.
    endTime = VeltoEngine::Time::get_time() + VeltoEngine::Random::Range(lifeMin, lifeMax);
}

void PopAndFade::Update()
{
    // One axis is enough to read because all three are always written alike. growVelocity carries
    // the damping speed from frame to frame, and growth goes on after the life time is over.
    const float s =
        VeltoEngine::Mathf::DampTowardsWithFrameTime(visual->get_localScale().x, size, growVelocity, growTime);
    visual->set_localScale(Vector3(s, s, s));
    if (!(VeltoEngine::Time::get_time() > endTime))
        return;
    const float dt = VeltoEngine::Time::get_deltaTime();
    // The step itself grows each frame. With acceleration 0.6 and a frame time of 0.02, the moves
    // are 0.012, 0.024 and 0.036, or 0.072 after three frames.
    drift = drift + acceleration * dt;
    Ref<VeltoEngine::Transform> own = get_transform();
    own->TranslateLocal(drift);
    // Scales this object and not the visual, whose scale the damping above overwrites every frame.
    own->set_localScale(own->get_localScale() + scaleRate * dt);
    Ref<VeltoEngine::Renderer> renderer = visual->GetComponent<VeltoEngine::Renderer>();
    if (!VeltoEngine::Object::Exists(renderer))
        Raise<System::NullReferenceException>("PopAndFade: the visual has no renderer");
    Ref<VeltoEngine::Material> material = renderer->get_material();
    // The alpha is read back from the material, so the fade adds up only while colorProperty names
    // the colour that get_color returns. From alpha 1 with fadeSpeed 2 it takes half a second.
    const float alpha = material->get_color().a - fadeSpeed * dt;
    // Red, green and blue are set to 1, so a tint in this property is lost with the first fading
    // frame.
    material->SetColor(colorProperty, Color(1.0f, 1.0f, 1.0f, alpha));
    if (alpha <= 0.0f)
        VeltoEngine::Object::DestroyNoDelay(get_gameObject());
}

void PopAndFade::DescribeClass(ambrel::ClassBuilder<PopAndFade>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .Constructor<&PopAndFade::Ctor>()
        .VELTO_FIELD(PopAndFade, growTimeMin)
        .VELTO_FIELD(PopAndFade, growTimeMax)
        .VELTO_FIELD(PopAndFade, visual)
        .VELTO_FIELD(PopAndFade, sizeMin)
        .VELTO_FIELD(PopAndFade, sizeMax)
        .VELTO_FIELD(PopAndFade, acceleration)
        .VELTO_FIELD(PopAndFade, lifeMin)
        .VELTO_FIELD(PopAndFade, lifeMax)
        .VELTO_FIELD(PopAndFade, fadeSpeed)
        .VELTO_FIELD(PopAndFade, scaleRate)
        .VELTO_FIELD(PopAndFade, colorProperty)
        .VELTO_FIELD(PopAndFade, growTime, kLifeRunTime)
        .VELTO_FIELD(PopAndFade, size, kLifeRunTime)
        .VELTO_FIELD(PopAndFade, endTime, kLifeRunTime)
        .VELTO_FIELD(PopAndFade, growVelocity, kLifeRunTime)
        .VELTO_FIELD(PopAndFade, drift, kLifeRunTime);
}

// ---- NoChildsHarakiri ----

void NoChildsHarakiri::Update()
{
    Ref<VeltoEngine::Transform> own = get_transform();
    // Tested before the clean-up, so the object outlives its last child by a frame: one Update
    // removes the inactive child, and a later one finds the count at 0.
    if (own->get_childCount() == 0)
    {
        VeltoEngine::Object::DestroyNoDelay(get_gameObject());
        return;
    }
    // Destruction lands at the end of the frame: the count holds meanwhile.
    for (int32_t i = 0; i < own->get_childCount(); ++i)
    {
        lastChild = own->GetChild(i)->get_gameObject();
        // Looks at the child's own active flag, so a child hidden only through an inactive
        // ancestor is kept.
        if (!lastChild->get_activeSelf())
            VeltoEngine::Object::DestroyNoDelay(lastChild);
    }
}

void NoChildsHarakiri::DescribeClass(ambrel::ClassBuilder<NoChildsHarakiri>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>().VELTO_FIELD(NoChildsHarakiri, lastChild, kLifeRunTime);
}

// ---- ObjectDetectionRng ----

void ObjectDetectionRng::OnTriggerEnter(Ref<VeltoEngine::Collider> other)
{
    Forward(kEnterMessage, other);
}

void ObjectDetectionRng::OnTriggerExit(Ref<VeltoEngine::Collider> other)
{
    Forward(kExitMessage, other);
}

void ObjectDetectionRng::Forward(const char* message, Ref<VeltoEngine::Collider> other)
{
    // Looked up for each message, so the range may be moved to another parent during play.
    Ref<VeltoEngine::Transform> parent = get_transform()->get_parent();
    if (!VeltoEngine::Object::Exists(parent))
        Raise<System::NullReferenceException>("ObjectDetectionRng: the detection range has no parent");
    // The collider that touched the range travels as the argument, so the parent can handle it as
    // if the trigger were its own.
    parent->SendMessage(Text(message), Ref<System::Object>(other), VeltoEngine::SendMessageOptions::RequireReceiver);
}

void ObjectDetectionRng::DescribeClass(ambrel::ClassBuilder<ObjectDetectionRng>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>();
}

// ---- Preloader ----

void Preloader::Start()
{
    // A missing list is an error, whereas an empty list or an empty entry in it is simply passed
    // over.
    if (prefabs.GetObject() == nullptr)
        Raise<System::NullReferenceException>("Preloader: no prefab list");
    // Destruction waits for the end of the frame, so the copies of all listed prefabs exist
    // together until then.
    for (Ref<VeltoEngine::Object> prefab : *prefabs)
        if (VeltoEngine::Object::Exists(prefab))
            VeltoEngine::Object::DestroyNoDelay(VeltoEngine::Object::InstantiateCopy(prefab));
}

void Preloader::DescribeClass(ambrel::ClassBuilder<Preloader>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>().VELTO_FIELD(Preloader, prefabs);
}

// ---- CameraEnabler ----

void CameraEnabler::Start()
{
    // No target means nothing to switch on. A target that is set must carry a camera.
    if (!VeltoEngine::Object::Exists(target))
        return;
    targetCamera = target->GetComponent<VeltoEngine::Camera>();
    if (!VeltoEngine::Object::Exists(targetCamera))
        Raise<System::NullReferenceException>("CameraEnabler: the target has no camera");
    // Switches on the camera component only; an inactive target object is not activated.
    targetCamera->set_enabled(true);
}

void CameraEnabler::DescribeClass(ambrel::ClassBuilder<CameraEnabler>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(CameraEnabler, target)
        .VELTO_FIELD(CameraEnabler, targetCamera, kLifeRunTime);
}
} // namespace tovanix
