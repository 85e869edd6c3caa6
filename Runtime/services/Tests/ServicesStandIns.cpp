#include "Runtime/services/Tests/ServicesStandIns.h"

#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/services/ObjectDestruction.h"

namespace RulesStandIns
{
VELTO_IMPLEMENT_OBJECT_CLASS(Camera, "Camera", "", 20, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(FlareLayer, "FlareLayer", "", 124, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(Renderer, "Renderer", "", 25, kClassAbstract)
VELTO_IMPLEMENT_OBJECT_CLASS(MeshRenderer, "MeshRenderer", "", 23, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(SpriteRenderer, "SpriteRenderer", "", 212, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(MeshFilter, "MeshFilter", "", 33, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(TextMesh, "TextMesh", "", 102, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(Rigidbody, "Rigidbody", "", 54, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(Collider, "Collider", "", 56, kClassAbstract)
VELTO_IMPLEMENT_OBJECT_CLASS(BoxCollider, "BoxCollider", "", 65, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(AudioSource, "AudioSource", "", 82, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(DestroyingOnDeactivate, "DestroyingOnDeactivate", "", 9731, kClassFlagsNone)

Object* DestroyingOnDeactivate::s_Target = nullptr;

void DestroyingOnDeactivate::Deactivate(int32_t)
{
    Object* target = s_Target;
    s_Target = nullptr;
    DestroyObjectWithRules(target, false);
}

namespace
{
const TestClassRegistration s_Camera(&Camera::RegisterClass);
const TestClassRegistration s_FlareLayer(&FlareLayer::RegisterClass);
const TestClassRegistration s_Renderer(&Renderer::RegisterClass);
const TestClassRegistration s_MeshRenderer(&MeshRenderer::RegisterClass);
const TestClassRegistration s_SpriteRenderer(&SpriteRenderer::RegisterClass);
const TestClassRegistration s_MeshFilter(&MeshFilter::RegisterClass);
const TestClassRegistration s_TextMesh(&TextMesh::RegisterClass);
const TestClassRegistration s_Rigidbody(&Rigidbody::RegisterClass);
const TestClassRegistration s_Collider(&Collider::RegisterClass);
const TestClassRegistration s_BoxCollider(&BoxCollider::RegisterClass);
const TestClassRegistration s_AudioSource(&AudioSource::RegisterClass);
const TestClassRegistration s_DestroyingOnDeactivate(&DestroyingOnDeactivate::RegisterClass);
} // namespace
} // namespace RulesStandIns
