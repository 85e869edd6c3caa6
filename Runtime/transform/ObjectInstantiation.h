#pragma once
// Instantiation: deep copies of engine objects. Copying a game object, or a
// component of one, copies the whole transform subtree below that game object
// (every game object and component in it), with references between copied
// objects redirected to the copies; any other object is copied alone. Each
// copy is named after its source with "(Clone)" appended and is awakened with
// load mode 4 once every copy of the call holds its data. Main thread only.
#include "Runtime/core/Utilities/OwnerService.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/objects/BaseObject.h"

class Transform;

// The copy of source (for a Transform, the transform of the copied game
// object); null when nothing could be made.
Object* CloneObject(Object& source);

// Runs on every new object made for a clone, before the source's state is
// copied onto it: an owner service. Owner: Runtime/Mono (the script
// component's class start-up), which gives a script component's clone the
// source's script, so that the script fields have an instance to go to. The
// null object does nothing: without the script module there are no script
// components to give a script, so nothing is skipped and nothing is logged.
class ICloneOfSameClassService
{
public:
    virtual void PrepareCloneOfSameClass(Object& source, Object& clone) = 0;

protected:
    ~ICloneOfSameClassService() = default;
};
OwnerServiceSlot<ICloneOfSameClassService>& CloneOfSameClassServiceSlot();
// The same under parent; with worldPositionStays the copy keeps the source's
// world pose. The parent's game object then hears "OnTransformChildrenChanged".
Object* CloneObjectWithParent(Object& source, Transform* parent, bool worldPositionStays);
// The copy placed at the world position and rotation.
Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation);
Object* InstantiateObjectWithParent(Object& source, Transform* parent, const Vector3f& position,
                                    const Quaternionf& rotation);
