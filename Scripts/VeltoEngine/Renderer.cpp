/*
 * Forwards the script renderers' properties to the engine, which holds the actual state; nothing
 * is cached in these classes. Each accessor has a function-local static InternalCall, constructed
 * on the first call and named by the full script signature, and hands it the renderer itself.
 * Booleans cross as 32-bit integers, and boxes and single vectors cross by address through
 * engine-typed locals. The DescribeClass functions set up the parent chain, and
 * DescribeRendererClasses puts the types into the image.
 */
#include "Scripts/VeltoEngine/Renderer.h"

#include "Scripts/VeltoEngine/EngineValues.h"

namespace VeltoEngine
{
bool Renderer::get_enabled()
{
    static InternalCall<int32_t(Renderer*)> s_Call("VeltoEngine.Renderer::get_enabled()");
    // The native answers with an integer; comparing with zero makes a bool of whatever nonzero
    // value it returns.
    return s_Call(this) != 0;
}

void Renderer::set_enabled(bool enabled)
{
    static InternalCall<void(Renderer*, int32_t)> s_Call("VeltoEngine.Renderer::set_enabled(System.Boolean)");
    s_Call(this, enabled ? 1 : 0);
}

Ref<Material> Renderer::get_material()
{
    static InternalCall<Material*(Renderer*)> s_Call("VeltoEngine.Renderer::get_material()");
    return s_Call(this);
}

void Renderer::set_material(Ref<Material> material)
{
    static InternalCall<void(Renderer*, Material*)> s_Call("VeltoEngine.Renderer::set_material(VeltoEngine.Material)");
    s_Call(this, material.Get());
}

Ref<Material> Renderer::get_sharedMaterial()
{
    static InternalCall<Material*(Renderer*)> s_Call("VeltoEngine.Renderer::get_sharedMaterial()");
    return s_Call(this);
}

Ref<Array<Material>> Renderer::get_materials()
{
    static InternalCall<System::Array*(Renderer*)> s_Call("VeltoEngine.Renderer::get_materials()");
    // The native returns an untyped array object, which is wrapped here as a typed array of
    // materials.
    return Ref<Array<Material>>::FromObject(s_Call(this));
}

Ref<Array<Material>> Renderer::get_sharedMaterials()
{
    static InternalCall<System::Array*(Renderer*)> s_Call("VeltoEngine.Renderer::get_sharedMaterials()");
    return Ref<Array<Material>>::FromObject(s_Call(this));
}

Bounds Renderer::get_bounds()
{
    // The native fills the engine's box; the script box has its layout.
    static InternalCall<void(Renderer*, AABB*)> s_Call(
        "VeltoEngine.Renderer::INTERNAL_get_bounds(VeltoEngine.Bounds&)");
    // A local in the engine's own type, because the native writes through the pointer and the
    // result is converted to the script type afterwards.
    AABB bounds;
    s_Call(this, &bounds);
    return FromEngineValue<Bounds>(bounds);
}

void Renderer::set_skipCulling(bool skip)
{
    static InternalCall<void(Renderer*, int32_t)> s_Call("VeltoEngine.Renderer::set_skipCulling(System.Boolean)");
    s_Call(this, skip ? 1 : 0);
}

void Renderer::DescribeClass(ambrel::ClassBuilder<Renderer>& c)
{
    // Methods in this list get a metadata entry. An accessor left out can still be called directly
    // from C++, but this registration gives it no name to be found by.
    c.Parent<Component>()
        .Method<&Renderer::get_enabled>("get_enabled")
        .Method<&Renderer::set_enabled>("set_enabled")
        .Method<&Renderer::get_material>("get_material")
        .Method<&Renderer::get_bounds>("get_bounds")
        .Method<&Renderer::get_sortingLayerID>("get_sortingLayerID")
        .Method<&Renderer::get_sortingOrder>("get_sortingOrder");
}

void MeshRenderer::DescribeClass(ambrel::ClassBuilder<MeshRenderer>& c)
{
    // Adds nothing beyond the link to Renderer, from which the accessors are inherited.
    c.Parent<Renderer>();
}

float TrailRenderer::get_time()
{
    // The line and trail natives take their object as a plain script object.
    static InternalCall<float(Object*)> s_Call("VeltoEngine.TrailRenderer::get_time()");
    return s_Call(this);
}

void TrailRenderer::set_time(float seconds)
{
    static InternalCall<void(Object*, float)> s_Call("VeltoEngine.TrailRenderer::set_time(System.Single)");
    s_Call(this, seconds);
}

void TrailRenderer::DescribeClass(ambrel::ClassBuilder<TrailRenderer>& c)
{
    c.Parent<Renderer>();
}

void LineRenderer::SetPositions(Ref<Array<Vector3>> positions)
{
    static InternalCall<void(Object*, System::Array*)> s_Call(
        "VeltoEngine.LineRenderer::SetPositions(VeltoEngine.Vector3[])");
    // The whole array goes over in one call as a plain array object, without converting its
    // elements; SetPosition converts its single point.
    s_Call(this, positions.Get());
}

void LineRenderer::SetPosition(int32_t index, Vector3 position)
{
    // This signature names the renderer as its first parameter, and the vector travels by
    // reference, unlike the plain instance calls around it.
    static InternalCall<void(Object*, int32_t, Vector3f*)> s_Call(
        "VeltoEngine.LineRenderer::INTERNAL_CALL_SetPosition(VeltoEngine.LineRenderer,System.Int32,VeltoEngine.Vector3&"
        ")");
    // The converted copy has to be a named local, since the native receives its address.
    Vector3f point = ToEngineValue(position);
    s_Call(this, index, &point);
}

void LineRenderer::set_startWidth(float width)
{
    static InternalCall<void(Object*, float)> s_Call("VeltoEngine.LineRenderer::set_startWidth(System.Single)");
    s_Call(this, width);
}

void LineRenderer::set_endWidth(float width)
{
    static InternalCall<void(Object*, float)> s_Call("VeltoEngine.LineRenderer::set_endWidth(System.Single)");
    s_Call(this, width);
}

void LineRenderer::DescribeClass(ambrel::ClassBuilder<LineRenderer>& c)
{
    c.Parent<Renderer>();
}

// Returns the layer's unique id, which says nothing about drawing order. To compare two renderers,
// turn the ids into places with SortingLayer::GetLayerValueFromID first.
int32_t Renderer::get_sortingLayerID()
{
    static InternalCall<int32_t(Renderer*)> s_Call("VeltoEngine.Renderer::get_sortingLayerID()");
    return s_Call(this);
}

int32_t Renderer::get_sortingOrder()
{
    static InternalCall<int32_t(Renderer*)> s_Call("VeltoEngine.Renderer::get_sortingOrder()");
    return s_Call(this);
}

int32_t SortingLayer::GetLayerValueFromID(int32_t id)
{
    // The one native in these classes that takes no object: the id alone selects the layer.
    static InternalCall<int32_t(int32_t)> s_Call("VeltoEngine.SortingLayer::GetLayerValueFromID(System.Int32)");
    return s_Call(id);
}

void SortingLayer::DescribeClass(ambrel::ClassBuilder<SortingLayer>& c)
{
    c.Flags(ambrel::kTypeAttrSealed)
        .Method<&SortingLayer::GetLayerValueFromID>("GetLayerValueFromID",
                                                    ambrel::kMethodPublic | ambrel::kMethodStatic);
}

// A new renderer type needs a line here as well as a Parent call in its own DescribeClass.
void DescribeRendererClasses(ambrel::ImageBuilder& image)
{
    image.Add<SortingLayer>("VeltoEngine", "SortingLayer");
    image.Add<Renderer>("VeltoEngine", "Renderer");
    image.Add<MeshRenderer>("VeltoEngine", "MeshRenderer");
    image.Add<TrailRenderer>("VeltoEngine", "TrailRenderer");
    image.Add<LineRenderer>("VeltoEngine", "LineRenderer");
}
} // namespace VeltoEngine
