/*
 * Implements the script-side drawing calls as thin wrappers over engine natives. Graphics keeps
 * one static value, filled by its class constructor, and its blit makes sure that constructor has
 * run before drawing. Gizmos keeps no state here: each call copies its vectors or colour into
 * engine types on the stack and passes their addresses. DescribeGraphicsClasses registers both
 * classes in the script image.
 */
#include "Scripts/VeltoEngine/Graphics.h"

#include <bit>

#include "Runtime/math/Color.h"
#include "Runtime/math/Vector3.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/Texture.h"

namespace VeltoEngine
{
// Stores straight into s_Statics, while outside readers go through Statics<Graphics>(). The value
// comes from the engine at run time, so despite its constant-like name it holds nothing useful
// before this has run.
void Graphics::StaticConstructor()
{
    static InternalCall<int32_t()> s_Call("VeltoEngine.Graphics::Internal_GetMaxDrawMeshInstanceCount()");
    s_Statics.kMaxDrawMeshInstanceCount = s_Call();
}

void Graphics::Blit(Ref<Texture> source, Ref<RenderTexture> destination, Ref<Material> material, int32_t pass)
{
    // Runs the class constructor if it has not run yet, as a script call to a static method of
    // this class would, even though the blit does not read the static itself.
    EnsureStatics<Graphics>();
    // The native makes the destination the target only when asked; a script
    // blit always draws into its destination.
    static InternalCall<void(System::Object*, System::Object*, Material*, int32_t, int32_t)> s_Call(
        "VeltoEngine.Graphics::Internal_BlitMaterial(VeltoEngine.Texture,VeltoEngine.RenderTexture,"
        "VeltoEngine.Material,System.Int32,System.Boolean)");
    // The trailing 1 fills the System.Boolean parameter and is not open to callers.
    s_Call(source.Get(), destination.Get(), material.Get(), pass, 1);
}

// Blit has two overloads, so the Blit4 alias picks the four-argument one for registration. The
// three-argument form is a C++ convenience that forwards to it with pass -1.
void Graphics::DescribeClass(ambrel::ClassBuilder<Graphics>& c)
{
    using Blit4 = void (*)(Ref<Texture>, Ref<RenderTexture>, Ref<Material>, int32_t);
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.Flags(ambrel::kTypeAttrSealed)
        .StaticField("kMaxDrawMeshInstanceCount", &s_Statics.kMaxDrawMeshInstanceCount, ambrel::kFieldPrivate)
        .StaticConstructor<&Graphics::StaticConstructor>()
        .Method<static_cast<Blit4>(&Graphics::Blit)>("Blit", kStatic);
}

namespace
{
// The natives take their vectors and colours by address: each call copies
// its arguments into these temporaries first.
Vector3f GizmoVector(Vector3 value)
{
    // bit_cast compiles only if both types have the same size and are trivially copyable, so a
    // change to either vector's size stops the build instead of corrupting the arguments.
    return std::bit_cast<Vector3f>(value);
}
} // namespace

void Gizmos::DrawLine(Vector3 from, Vector3 to)
{
    static InternalCall<void(Vector3f*, Vector3f*)> s_Call(
        "VeltoEngine.Gizmos::INTERNAL_CALL_DrawLine(VeltoEngine.Vector3&,VeltoEngine.Vector3&)");
    // Named locals are needed because the native takes addresses. They stay valid only until the
    // call returns.
    Vector3f a = GizmoVector(from);
    Vector3f b = GizmoVector(to);
    s_Call(&a, &b);
}

void Gizmos::DrawWireSphere(Vector3 center, float radius)
{
    static InternalCall<void(Vector3f*, float)> s_Call(
        "VeltoEngine.Gizmos::INTERNAL_CALL_DrawWireSphere(VeltoEngine.Vector3&,System.Single)");
    Vector3f c = GizmoVector(center);
    // Only the centre goes by address; the radius is a plain float passed by value.
    s_Call(&c, radius);
}

void Gizmos::DrawSphere(Vector3 center, float radius)
{
    static InternalCall<void(Vector3f*, float)> s_Call(
        "VeltoEngine.Gizmos::INTERNAL_CALL_DrawSphere(VeltoEngine.Vector3&,System.Single)");
    Vector3f c = GizmoVector(center);
    s_Call(&c, radius);
}

void Gizmos::DrawWireCube(Vector3 center, Vector3 size)
{
    static InternalCall<void(Vector3f*, Vector3f*)> s_Call(
        "VeltoEngine.Gizmos::INTERNAL_CALL_DrawWireCube(VeltoEngine.Vector3&,VeltoEngine.Vector3&)");
    Vector3f c = GizmoVector(center);
    Vector3f s = GizmoVector(size);
    s_Call(&c, &s);
}

void Gizmos::DrawIcon(Vector3 center, Ref<System::String> name)
{
    static InternalCall<void(Vector3f*, System::String*, int32_t)> s_Call(
        "VeltoEngine.Gizmos::INTERNAL_CALL_DrawIcon(VeltoEngine.Vector3&,System.String,System.Boolean)");
    Vector3f c = GizmoVector(center);
    // The fixed 1 is the native's System.Boolean argument, so scripts calling this cannot choose
    // it.
    s_Call(&c, name.Get(), 1);
}

// The drawing calls have no colour parameter, so a colour has to be handed over through this
// separate call beforehand.
void Gizmos::set_color(Color value)
{
    static InternalCall<void(ColorRGBAf*)> s_Call("VeltoEngine.Gizmos::INTERNAL_set_color(VeltoEngine.Color&)");
    ColorRGBAf colour = std::bit_cast<ColorRGBAf>(value);
    s_Call(&colour);
}

void Gizmos::DescribeClass(ambrel::ClassBuilder<Gizmos>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.Flags(ambrel::kTypeAttrSealed)
        .Method<&Gizmos::DrawLine>("DrawLine", kStatic)
        .Method<&Gizmos::DrawWireSphere>("DrawWireSphere", kStatic)
        .Method<&Gizmos::DrawSphere>("DrawSphere", kStatic)
        .Method<&Gizmos::DrawWireCube>("DrawWireCube", kStatic)
        .Method<&Gizmos::DrawIcon>("DrawIcon", kStatic)
        .Method<&Gizmos::set_color>("set_color", kStatic);
}

// Adds both classes to the image under the namespace and name that scripts use to find them.
void DescribeGraphicsClasses(ambrel::ImageBuilder& image)
{
    image.Add<Graphics>("VeltoEngine", "Graphics");
    image.Add<Gizmos>("VeltoEngine", "Gizmos");
}
} // namespace VeltoEngine
