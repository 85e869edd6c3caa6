#include "Scripts/VeltoEngine/Renderer.h"

namespace VeltoEngine
{
bool Renderer::get_enabled()
{
    static InternalCall<int32_t(Object*)> s_Call("VeltoEngine.Renderer::get_enabled()");
    return s_Call(this) != 0;
}

void Renderer::set_enabled(bool enabled)
{
    static InternalCall<void(Object*, int32_t)> s_Call("VeltoEngine.Renderer::set_enabled(System.Boolean)");
    s_Call(this, enabled ? 1 : 0);
}

void Renderer::DescribeClass(ambrel::ClassBuilder<Renderer>& c)
{
    c.Parent<Component>()
        .Method<&Renderer::get_enabled>("get_enabled")
        .Method<&Renderer::set_enabled>("set_enabled");
}

float TrailRenderer::get_time()
{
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
    c.Parent<Renderer>()
        .Method<&TrailRenderer::get_time>("get_time")
        .Method<&TrailRenderer::set_time>("set_time");
}

void DescribeRendererClasses(ambrel::ImageBuilder& image)
{
    image.Add<Renderer>("VeltoEngine", "Renderer");
    image.Add<TrailRenderer>("VeltoEngine", "TrailRenderer");
}
} // namespace VeltoEngine
