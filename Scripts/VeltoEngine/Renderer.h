#pragma once
// The script side of renderers: the enabled switch, the materials, skipping
// the cameras' bounds tests, a trail's point lifetime and a line's points. The
// material getter answers the renderer's own instance of its first material
// (made on first use, so a change reaches this renderer only); the shared
// getter answers the asset itself. Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Bounds.h"
#include "Scripts/VeltoEngine/Component.h"
#include "Scripts/VeltoEngine/Material.h"

namespace VeltoEngine
{
class Renderer : public Component
{
public:
    bool get_enabled();
    void set_enabled(bool enabled);
    Ref<Material> get_material();
    void set_material(Ref<Material> material);
    Ref<Material> get_sharedMaterial();
    // Every slot: the renderer's own copies (made on first access), or the
    // assets themselves.
    Ref<Array<Material>> get_materials();
    Ref<Array<Material>> get_sharedMaterials();
    // The world bounding box.
    Bounds get_bounds();
    // For a mesh that moves its vertices without refreshing its bounds:
    // cameras then cull it by layer and enabled state only.
    void set_skipCulling(bool skip);
    int32_t get_sortingLayerID();
    int32_t get_sortingOrder();

    static void DescribeClass(ambrel::ClassBuilder<Renderer>& c);
};

// The sorting layers of the tag manager.
class SortingLayer : public System::Object
{
public:
    // The layer's place in the drawing order, from its unique id.
    static int32_t GetLayerValueFromID(int32_t id);

    static void DescribeClass(ambrel::ClassBuilder<SortingLayer>& c);
};

class MeshRenderer : public Renderer
{
public:
    static void DescribeClass(ambrel::ClassBuilder<MeshRenderer>& c);
};

class TrailRenderer : public Renderer
{
public:
    // Seconds of game time a trail point lives.
    float get_time();
    void set_time(float seconds);

    static void DescribeClass(ambrel::ClassBuilder<TrailRenderer>& c);
};

// A line through world points (the laser beams): positions set whole or one
// at a time, and the widths at both ends.
class LineRenderer : public Renderer
{
public:
    void SetPositions(Ref<Array<Vector3>> positions);
    void SetPosition(int32_t index, Vector3 position);
    void set_startWidth(float width);
    void set_endWidth(float width);

    static void DescribeClass(ambrel::ClassBuilder<LineRenderer>& c);
};

void DescribeRendererClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
