#include "Scripts/Game/Flow/HelperClass.h"

#include "Scripts/Game/GameSupport.h"

namespace tovanix
{
void HelperClass::Awake()
{
    if (VeltoEngine::Object::Exists(get_Instance()))
        LogDuplicateInstance(Ref<VeltoEngine::Object>(this));
    Statics<HelperClass>().Instance = Ref<HelperClass>(this);
    middleDepth = depthRange * 0.5f;
}

VeltoEngine::Vector3 HelperClass::DepthHeight(VeltoEngine::Vector3 position)
{
    ApplyDepthHeight(position);
    return position;
}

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
        .VELTO_METHOD(HelperClass, DepthHeightOf);
}
} // namespace tovanix
