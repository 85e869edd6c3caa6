/*
 * Builds one shared table of physics queries on the first request and returns that same table
 * afterwards. Raycasters call through its function pointers and have to test the one they need for
 * null first.
 */
#include "Scripts/UI/EventSystem/PhysicsQueryTable.h"

namespace VeltoEngine::UI
{
namespace
{
bool PhysicsQueryRaycast(Ray ray, RaycastHit& hit, float maxDistance, int32_t layerMask)
{
    return Physics::Raycast(ray, hit, maxDistance, layerMask);
}

Ref<Array<RaycastHit>> PhysicsQueryRaycastAll(Ray ray, float maxDistance, int32_t layerMask)
{
    return Physics::RaycastAll(ray, maxDistance, layerMask);
}
} // namespace

Ref<PhysicsQueryTable> PhysicsQueryTable::get_Instance()
{
    StaticFields& statics = Statics<PhysicsQueryTable>();
    if (statics.instance.GetObject() == nullptr)
    {
        Ref<PhysicsQueryTable> table = New<PhysicsQueryTable>();
        // The 3-D queries are the engine image's; the 2-D ones have no
        // service to bind to here.
        if (ambrel::ClassOf<Physics>() != nullptr)
        {
            table->raycast3D = &PhysicsQueryRaycast;
            table->raycastAll3D = &PhysicsQueryRaycastAll;
        }
        // Stored only once the pointers are set. The outcome of the class check is kept with it:
        // if Physics is not found on this first call, the 3-D entries stay null for as long as the
        // table is kept.
        statics.instance = table;
    }
    return statics.instance;
}

void PhysicsQueryTable::DescribeClass(ambrel::ClassBuilder<PhysicsQueryTable>& c)
{
    c.Flags(ambrel::kTypeAttrSealed)
        .StaticField("s_Instance", &s_Statics.instance, ambrel::kFieldPrivate)
        .Method<&PhysicsQueryTable::get_Instance>("get_Instance", ambrel::kMethodStatic);
}
} // namespace VeltoEngine::UI
