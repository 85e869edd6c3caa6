#pragma once
// VeltoEngine.UI.PhysicsQueryTable: the physics queries the UI raycasters
// use, bound once when the table is first asked for. A query the engine
// lacks stays empty and the raycaster needing it finds nothing; this
// scripting interface has no 2-D physics, so both 2-D entries stay empty.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/Ray.h"

namespace VeltoEngine::UI
{
class PhysicsQueryTable : public System::Object
{
public:
    using Raycast3D = bool (*)(Ray ray, RaycastHit& hit, float maxDistance, int32_t layerMask);
    using RaycastAll3D = Ref<Array<RaycastHit>> (*)(Ray ray, float maxDistance, int32_t layerMask);
    using Raycast2D = RaycastHit2D (*)(Vector2 origin, Vector2 direction, float distance, int32_t layerMask);
    using RayIntersectionAll2D = Ref<Array<RaycastHit2D>> (*)(Ray ray, float distance, int32_t layerMask);

    struct StaticFields
    {
        Ref<PhysicsQueryTable> instance;
    };
    static inline StaticFields s_Statics;

    // Made on first use; main thread only.
    static Ref<PhysicsQueryTable> get_Instance();

    Raycast3D raycast3D = nullptr;
    RaycastAll3D raycastAll3D = nullptr;
    Raycast2D raycast2D = nullptr;
    RayIntersectionAll2D rayIntersectionAll2D = nullptr;

    static void DescribeClass(ambrel::ClassBuilder<PhysicsQueryTable>& c);
};
} // namespace VeltoEngine::UI
