#pragma once
// Components that create, animate or remove objects: a one-off scatter of
// prefab copies in a box shortly after start (ScatterSpawner), a pop-up that
// grows, lives a random time, then drifts, scales and fades until it is
// gone (PopAndFade), an object that removes its inactive children and then
// itself once childless (NoChildsHarakiri), a detection range that hands its
// trigger messages to its parent (ObjectDetectionRng), a preloader that
// instantiates and at once destroys prefabs so their assets load before play
// (Preloader), and a camera switch (CameraEnabler). Frame time and Time.time;
// main thread only.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
class ScatterSpawner : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr const char* kSpawnMethod = "Spawn";

    Ref<Array<VeltoEngine::GameObject>> prefabs;
    // The spawn box, centred on the object.
    VeltoEngine::Vector3 size{};
    float spawnDelay = 0.05f;
    bool playSound = false;
    int32_t soundId = 0;

    void Start();
    void Spawn();
    // The box in the scene view (a gizmo; the player draws none).
    void OnDrawGizmos();
    void Idle() {}

    static void DescribeClass(ambrel::ClassBuilder<ScatterSpawner>& c);
};

class PopAndFade : public VeltoEngine::MonoBehaviour
{
public:
    float growTimeMin = 0.1f;
    float growTimeMax = 0.2f;
    Ref<VeltoEngine::Transform> visual;
    float sizeMin = 0.2f;
    float sizeMax = 0.5f;
    VeltoEngine::Vector3 acceleration{};
    float lifeMin = 1.0f;
    float lifeMax = 2.0f;
    // Alpha lost per second once the life time is over; 0 never fades.
    float fadeSpeed = 0.0f;
    VeltoEngine::Vector3 scaleRate{};
    Ref<System::String> colorProperty;
    float growTime = 0.0f;
    float size = 0.0f;
    float endTime = 0.0f;
    float growVelocity = 0.0f;
    // Moved by once per frame (not scaled by frame time) after the life time.
    VeltoEngine::Vector3 drift{};

    void Ctor();
    void Start();
    void Update();

    static void DescribeClass(ambrel::ClassBuilder<PopAndFade>& c);
};

class NoChildsHarakiri : public VeltoEngine::MonoBehaviour
{
public:
    Ref<VeltoEngine::GameObject> lastChild;

    void Update();

    static void DescribeClass(ambrel::ClassBuilder<NoChildsHarakiri>& c);
};

class ObjectDetectionRng : public VeltoEngine::MonoBehaviour
{
public:
    // Sent to the parent with the other collider; the parent must receive them.
    static constexpr const char* kEnterMessage = "OnDetectionEnter";
    static constexpr const char* kExitMessage = "OnDetectionExit";

    void OnTriggerEnter(Ref<VeltoEngine::Collider> other);
    void OnTriggerExit(Ref<VeltoEngine::Collider> other);

    static void DescribeClass(ambrel::ClassBuilder<ObjectDetectionRng>& c);

private:
    void Forward(const char* message, Ref<VeltoEngine::Collider> other);
};

class Preloader : public VeltoEngine::MonoBehaviour
{
public:
    Ref<Array<VeltoEngine::Object>> prefabs;

    void Start();

    static void DescribeClass(ambrel::ClassBuilder<Preloader>& c);
};

class CameraEnabler : public VeltoEngine::MonoBehaviour
{
public:
    Ref<VeltoEngine::GameObject> target;
    Ref<VeltoEngine::Camera> targetCamera;

    void Start();

    static void DescribeClass(ambrel::ClassBuilder<CameraEnabler>& c);
};
} // namespace tovanix
