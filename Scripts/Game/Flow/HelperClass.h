#pragma once
// tovanix.HelperClass: small helpers many game classes share. The
// depth-height rule lifts an object in y by its z so that, under the
// top-down camera, objects lower on the screen draw over those behind them;
// it needs tuning values, so HelperClass is also a component (one in the
// battle scene, Instance is the last awakened one). The tilt, child-search
// and save helpers are static. The save helpers take (value, key); the Take
// helpers delete the key after reading it, so a saved battle state is
// consumed once. Main thread only.
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
class HelperClass : public VeltoEngine::MonoBehaviour
{
public:
    // A child found by FindChildrenInRange.
    class ChildDistance : public System::Object
    {
    public:
        float squaredDistance = 0.0f;
        Ref<VeltoEngine::GameObject> child;
        static void DescribeClass(ambrel::ClassBuilder<ChildDistance>& c);
    };
    using ChildDistanceList = System::Collections::Generic::List<ChildDistance>;

    float baseHeight = 0.1f;
    float heightRange = 0.3f;
    float depthRange = 10.0f;
    float middleDepth = 5.0f;

    struct StaticFields
    {
        Ref<HelperClass> Instance;
    };
    static inline StaticFields s_Statics;
    static Ref<HelperClass> get_Instance() { return Statics<HelperClass>().Instance; }

    void Awake();
    // baseHeight + heightRange * (middleDepth - z) / depthRange.
    float DepthHeightAt(float z) { return baseHeight + heightRange * (middleDepth - z) / depthRange; }
    void ApplyDepthHeight(VeltoEngine::Vector3& position) { position.y = DepthHeightAt(position.z); }
    VeltoEngine::Vector3 DepthHeight(VeltoEngine::Vector3 position);
    void ApplyDepthHeightToTransform(Ref<VeltoEngine::Transform> transform);
    float DepthHeightOf(Ref<VeltoEngine::Transform> transform);

    // The inverse of the rotation from (0, 0, -1) to the accelerometer vector:
    // identity for a device lying flat, face up.
    static VeltoEngine::Quaternion GetTiltRotation();
    static VeltoEngine::Vector3 RotateVector(VeltoEngine::Quaternion rotation, VeltoEngine::Vector3 v)
    {
        return rotation * v;
    }
    // The child nearest the point (the first of equals); null without children.
    static Ref<VeltoEngine::GameObject> FindNearestChild(Ref<VeltoEngine::GameObject> parent,
                                                         VeltoEngine::Vector3 point);
    // Empties the list, then adds each child strictly inside the range, in
    // child order.
    static void FindChildrenInRange(Ref<VeltoEngine::GameObject> parent, Ref<ChildDistanceList>& found,
                                    VeltoEngine::Vector3 point, float range);

    static void SaveVector3(VeltoEngine::Vector3 value, Ref<System::String> key);
    static void LoadVector3(VeltoEngine::Vector3& value, Ref<System::String> key, bool deleteKeys);
    static void SaveString(Ref<System::String> value, Ref<System::String> key);
    static Ref<System::String> TakeString(Ref<System::String> key);
    static void SaveFloat(float value, Ref<System::String> key);
    static float TakeFloat(Ref<System::String> key);
    static void TakeFloat(float& value, Ref<System::String> key) { value = TakeFloat(key); }
    static void SaveInt(int32_t value, Ref<System::String> key);
    static int32_t TakeInt(Ref<System::String> key);
    static void TakeInt(int32_t& value, Ref<System::String> key) { value = TakeInt(key); }
    // A saved count, taken (read and deleted) through
    // SaveManager::ReadCountOrReset: within 0..limit, one error when not.
    static int32_t TakeCount(Ref<System::String> key, int32_t limit);
    static void SaveBool(bool value, Ref<System::String> key);
    static void TakeBool(bool& value, Ref<System::String> key);
    // As TakeBool, but the key stays; the value is also returned.
    static bool ReadBool(bool& value, Ref<System::String> key);

    static void DescribeClass(ambrel::ClassBuilder<HelperClass>& c);
};
} // namespace tovanix
