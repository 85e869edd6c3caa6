/*
 * Provides a scene component that maps a position's depth to a height, turns device tilt into a
 * rotation, searches an object's direct children by distance, and wraps SaveManager for vectors,
 * strings, numbers and flags. Awake publishes the component as the shared Instance and derives
 * middleDepth from depthRange, so code relying on either must run after it. The save helpers keep
 * no state of their own: the Save methods write under a key, and the Take methods read the value
 * and then delete the key, so a stored value is consumed once.
 */
#include "Scripts/Game/Flow/HelperClass.h"

#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Input.h"

namespace tovanix
{
namespace
{
// Goes through UTF-8 to join the two parts, so the key "pos" with the suffix "_x" gives "pos_x".
Ref<System::String> HelperKeyWith(Ref<System::String> key, const char* suffix)
{
    return Text(Utf8(key) + suffix);
}

// Leaves out the square root, so the result may only be compared with other squared distances: an
// offset of (3, 4, 0) gives 25, not 5.
float HelperSquaredDistance(Ref<VeltoEngine::Transform> child, VeltoEngine::Vector3 point)
{
    return (child->get_position() - point).LengthSquared();
}
} // namespace

void HelperClass::ChildDistance::DescribeClass(ambrel::ClassBuilder<ChildDistance>& c)
{
    c.VELTO_FIELD(ChildDistance, squaredDistance).VELTO_FIELD(ChildDistance, child);
}

// The newest instance wins: a second one is logged and then takes the place of the first. The test
// has to come before the assignment, or the component would find itself and log every time.
void HelperClass::Awake()
{
    if (VeltoEngine::Object::Exists(get_Instance()))
        LogDuplicateInstance(Ref<VeltoEngine::Object>(this));
    Statics<HelperClass>().Instance = Ref<HelperClass>(this);
    // Computed once from the field's value at this moment; a later change to depthRange does not
    // reach middleDepth through this method.
    middleDepth = depthRange * 0.5f;
}

// The parameter is a copy, so the caller's vector stays as it was and only the returned one
// carries the new height.
VeltoEngine::Vector3 HelperClass::DepthHeight(VeltoEngine::Vector3 position)
{
    ApplyDepthHeight(position);
    return position;
}

// Changes a local copy of the position; the transform moves only through the final set_position.
void HelperClass::ApplyDepthHeightToTransform(Ref<VeltoEngine::Transform> transform)
{
    VeltoEngine::Vector3 position = transform->get_position();
    ApplyDepthHeight(position);
    transform->set_position(position);
}

float HelperClass::DepthHeightOf(Ref<VeltoEngine::Transform> transform)
{
    return DepthHeightAt(transform->get_position().z);
}

// FromToRotation turns (0, 0, -1) onto the measured acceleration, and the inverse turns the
// acceleration back onto that axis. A reading of exactly (0, 0, -1) therefore gives no rotation.
VeltoEngine::Quaternion HelperClass::GetTiltRotation()
{
    return VeltoEngine::Quaternion::Inverse(VeltoEngine::Quaternion::FromToRotation(
        VeltoEngine::Vector3(0.0f, 0.0f, -1.0f), VeltoEngine::Input::get_acceleration()));
}

// Looks at direct children only and returns a null reference when there are none, so callers must
// test the result. The parent itself must not be null.
Ref<VeltoEngine::GameObject> HelperClass::FindNearestChild(Ref<VeltoEngine::GameObject> parent,
                                                           VeltoEngine::Vector3 point)
{
    Ref<VeltoEngine::Transform> transform = parent->get_transform();
    const int32_t count = transform->get_childCount();
    Ref<VeltoEngine::GameObject> nearest;
    float best = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        Ref<VeltoEngine::Transform> child = transform->GetChild(i);
        const float distance = HelperSquaredDistance(child, point);
        // The null test accepts the first child whatever its distance, so the starting value of
        // best is never compared. The strict comparison keeps the earlier child on a tie: squared
        // distances 9, 4, 4 select the second child.
        if (nearest.GetObject() == nullptr || distance < best)
        {
            nearest = child->get_gameObject();
            best = distance;
        }
    }
    return nearest;
}

// The caller supplies an existing list, which is emptied first. Hits are added in child order, not
// sorted by distance.
void HelperClass::FindChildrenInRange(Ref<VeltoEngine::GameObject> parent, Ref<ChildDistanceList>& found,
                                      VeltoEngine::Vector3 point, float range)
{
    found->Clear();
    Ref<VeltoEngine::Transform> transform = parent->get_transform();
    const int32_t count = transform->get_childCount();
    for (int32_t i = 0; i < count; ++i)
    {
        Ref<VeltoEngine::Transform> child = transform->GetChild(i);
        const float distance = HelperSquaredDistance(child, point);
        // Both sides are squared and the limit is exclusive: with range 5, a child 4 away passes
        // (25 > 16) and one exactly 5 away does not. A range of 0 finds nothing, and a negative
        // range acts like its positive value.
        if (range * range > distance)
        {
            Ref<ChildDistance> record = New<ChildDistance>();
            record->squaredDistance = distance;
            record->child = child->get_gameObject();
            found->Add(record);
        }
    }
}

// Splits the vector over three float entries, so the key "pos" fills "pos_x", "pos_y" and "pos_z".
// LoadVector3 builds the same names, so both must keep using the same suffixes.
void HelperClass::SaveVector3(VeltoEngine::Vector3 value, Ref<System::String> key)
{
    SaveManager::SetFloat(HelperKeyWith(key, texts::kVectorXSuffix), value.x);
    SaveManager::SetFloat(HelperKeyWith(key, texts::kVectorYSuffix), value.y);
    SaveManager::SetFloat(HelperKeyWith(key, texts::kVectorZSuffix), value.z);
}

// Overwrites all three components of value. The keys go only after every read is done, and only if
// deleteKeys is set; otherwise the vector can be loaded again.
void HelperClass::LoadVector3(VeltoEngine::Vector3& value, Ref<System::String> key, bool deleteKeys)
{
    Ref<System::String> x = HelperKeyWith(key, texts::kVectorXSuffix);
    Ref<System::String> y = HelperKeyWith(key, texts::kVectorYSuffix);
    Ref<System::String> z = HelperKeyWith(key, texts::kVectorZSuffix);
    value.x = SaveManager::ReadFloatOrReset(x, 0.0f);
    value.y = SaveManager::ReadFloatOrReset(y, 0.0f);
    value.z = SaveManager::ReadFloatOrReset(z, 0.0f);
    if (!deleteKeys)
        return;
    SaveManager::DeleteKey(x);
    SaveManager::DeleteKey(y);
    SaveManager::DeleteKey(z);
}

// Value comes first here but key comes first in SaveManager. Both are strings, so swapping them
// would still compile.
void HelperClass::SaveString(Ref<System::String> value, Ref<System::String> key)
{
    SaveManager::SetString(key, value);
}

// The read must precede the delete, as the value is gone from the store afterwards.
Ref<System::String> HelperClass::TakeString(Ref<System::String> key)
{
    Ref<System::String> value = SaveManager::GetString(key, Text(""));
    SaveManager::DeleteKey(key);
    return value;
}

void HelperClass::SaveFloat(float value, Ref<System::String> key)
{
    SaveManager::SetFloat(key, value);
}

float HelperClass::TakeFloat(Ref<System::String> key)
{
    const float value = SaveManager::ReadFloatOrReset(key, 0.0f);
    SaveManager::DeleteKey(key);
    return value;
}

void HelperClass::SaveInt(int32_t value, Ref<System::String> key)
{
    SaveManager::SetInt(key, value);
}

int32_t HelperClass::TakeInt(Ref<System::String> key)
{
    const int32_t value = SaveManager::ReadIntOrReset(key, 0);
    SaveManager::DeleteKey(key);
    return value;
}

// Differs from TakeInt in handing the caller's limit to SaveManager along with the key.
int32_t HelperClass::TakeCount(Ref<System::String> key, int32_t limit)
{
    const int32_t value = SaveManager::ReadCountOrReset(key, limit);
    SaveManager::DeleteKey(key);
    return value;
}

// Flags are stored as the integers 1 and 0; TakeBool and ReadBool treat any non-zero number as
// true.
void HelperClass::SaveBool(bool value, Ref<System::String> key)
{
    SaveManager::SetInt(key, value ? 1 : 0);
}

void HelperClass::TakeBool(bool& value, Ref<System::String> key)
{
    value = SaveManager::ReadIntOrReset(key, 0) != 0;
    SaveManager::DeleteKey(key);
}

// Gives the flag both through value and as the result, and unlike TakeBool does not delete the
// key.
bool HelperClass::ReadBool(bool& value, Ref<System::String> key)
{
    value = SaveManager::ReadIntOrReset(key, 0) != 0;
    return value;
}

// Instance is registered by the address of its static slot, while the four depth and height fields
// belong to each object.
void HelperClass::DescribeClass(ambrel::ClassBuilder<HelperClass>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(HelperClass, baseHeight)
        .VELTO_FIELD(HelperClass, heightRange)
        .VELTO_FIELD(HelperClass, depthRange)
        .VELTO_FIELD(HelperClass, middleDepth)
        .StaticField("Instance", &s_Statics.Instance)
        .VELTO_METHOD(HelperClass, DepthHeight)
        .VELTO_METHOD(HelperClass, ApplyDepthHeightToTransform)
        .VELTO_METHOD(HelperClass, DepthHeightOf)
        .VELTO_METHOD(HelperClass, GetTiltRotation)
        .VELTO_METHOD(HelperClass, RotateVector)
        .VELTO_METHOD(HelperClass, FindNearestChild)
        .VELTO_METHOD(HelperClass, SaveString)
        .VELTO_METHOD(HelperClass, TakeString)
        .VELTO_METHOD(HelperClass, SaveVector3);
}
} // namespace tovanix
