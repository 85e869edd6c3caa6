#pragma once
// VeltoEngine.Canvas: the script side of the engine's canvases. Its managed
// part is the static will-render-canvases event: the engine's canvas frame
// step calls SendWillRenderCanvases by name on the main thread before it
// updates the canvases' batches, and the UI library rebuilds its layouts and
// graphics in that event. Plain static field, main thread only, no lock.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Behaviour.h"
#include "Scripts/VeltoEngine/ScriptDelegate.h"

namespace VeltoEngine
{
class Canvas : public Behaviour
{
public:
    class CanvasRenderCallback : public ScriptAction<CanvasRenderCallback>
    {
    };

    struct StaticFields
    {
        // Null while nothing listens.
        Ref<CanvasRenderCallback> willRenderCanvases;
    };
    static inline StaticFields s_Statics;

    static void add_willRenderCanvases(Ref<CanvasRenderCallback> handler);
    static void remove_willRenderCanvases(Ref<CanvasRenderCallback> handler);
    // Raises the event when it has listeners (the engine calls it by name).
    static void SendWillRenderCanvases();
    // Raises the event at once, so that pending UI rebuilds run now.
    static void ForceWillRenderCanvases();

    static void DescribeClass(ambrel::ClassBuilder<Canvas>& c);
};

void DescribeCanvasClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
