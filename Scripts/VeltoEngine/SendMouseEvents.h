#pragma once
// VeltoEngine.SendMouseEvents: the engine calls DoSendMouseEvents once a frame
// to find what lies under the mouse pointer in each camera, per layer (0 the
// camera's screen GUI layer, 1 the 3D physics scene, 2 the 2D one), and sends
// the mouse messages by name to those objects: pressed, dragged, released,
// released over the same object, entered, over, exited. SetMouseMoved makes
// the next pass skip the camera search, so whatever was under the pointer
// gets its exited message. Main thread only; between script phases.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/GameObject.h"

namespace VeltoEngine
{
class SendMouseEvents : public System::Object
{
public:
    // The seven message names; script components receive them by name.
    static constexpr const char* kMouseDown = "OnMouseDown";
    static constexpr const char* kMouseDrag = "OnMouseDrag";
    static constexpr const char* kMouseUp = "OnMouseUp";
    static constexpr const char* kMouseUpAsButton = "OnMouseUpAsButton";
    static constexpr const char* kMouseEnter = "OnMouseEnter";
    static constexpr const char* kMouseOver = "OnMouseOver";
    static constexpr const char* kMouseExit = "OnMouseExit";

    // What one camera saw on one layer; empty when both are null.
    struct HitInfo
    {
        Ref<GameObject> target;
        Ref<Camera> camera;

        // Both the target and the camera are live.
        bool IsSet() const;
        // Sends the message to every script of the target (no receiver
        // required); a null target raises NullReferenceException.
        void SendMessage(const char* name) const;
        static bool Compare(const HitInfo& lhs, const HitInfo& rhs);
    };

    struct StaticFields
    {
        bool s_MouseUsed;
        Ref<Array<HitInfo>> m_LastHit;
        Ref<Array<HitInfo>> m_MouseDownHit;
        Ref<Array<HitInfo>> m_CurrentHit;
        Ref<Array<Camera>> m_Cameras;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    static void SetMouseMoved();
    // skipRTCameras non-zero: cameras rendering into a texture are ignored.
    static void DoSendMouseEvents(int32_t skipRTCameras);
    static void DispatchHitEvents(int32_t layer, HitInfo hit);

    static void DescribeClass(ambrel::ClassBuilder<SendMouseEvents>& c);
};

void DescribeMouseEventClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
