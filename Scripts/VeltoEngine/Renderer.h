#pragma once
// VeltoEngine.Renderer, the script side of every renderer (its enabled flag:
// whether it draws), and VeltoEngine.TrailRenderer (how long its points
// live). Each member is an internal call; a dead renderer raises
// NullReferenceException.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Component.h"

namespace VeltoEngine
{
class Renderer : public Component
{
public:
    bool get_enabled();
    void set_enabled(bool enabled);

    static void DescribeClass(ambrel::ClassBuilder<Renderer>& c);
};

class TrailRenderer : public Renderer
{
public:
    // Seconds of game time a trail point lives.
    float get_time();
    void set_time(float seconds);

    static void DescribeClass(ambrel::ClassBuilder<TrailRenderer>& c);
};

void DescribeRendererClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
