#pragma once
// VeltoEngine.GUIContent: what an immediate-mode control shows (text, image,
// tooltip), with three shared instances that controls called with a plain
// string or image refill instead of allocating one per call (the GUI pass
// empties them when it ends, so they keep nothing alive between passes), and
// the empty content that containers recognise by identity.
// VeltoEngine.GUIClip: the script front of the current GUI state's clip
// stack; pairing pushes and pops is the caller's duty.
//
// Main thread only; the shared contents are process-wide.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/Texture.h"
#include "Scripts/VeltoEngine/Vector2.h"

namespace VeltoEngine
{
class GUIContent : public System::Object
{
public:
    Ref<System::String> m_Text;
    Ref<Texture> m_Image;
    Ref<System::String> m_Tooltip;

    struct StaticFields
    {
        Ref<GUIContent> sharedText;
        Ref<GUIContent> sharedImage;
        Ref<GUIContent> sharedTextImage;
        Ref<GUIContent> emptyContent;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    // Empty text and tooltip, no image.
    void Ctor();
    void Ctor(Ref<System::String> text);
    void Ctor(Ref<System::String> text, Ref<System::String> tooltip);
    // The arguments as given: a null text or tooltip stays null.
    void Ctor(Ref<System::String> text, Ref<Texture> image, Ref<System::String> tooltip);
    // Raises NullReferenceException for a null source.
    void Ctor(Ref<GUIContent> other);

    Ref<System::String> GetText() { return m_Text; }
    void SetText(Ref<System::String> text) { m_Text = text; }
    void SetImage(Ref<Texture> image) { m_Image = image; }
    void SetTooltip(Ref<System::String> tooltip) { m_Tooltip = tooltip; }

    static Ref<GUIContent> ShareText(Ref<System::String> text);
    static Ref<GUIContent> ShareImage(Ref<Texture> image);
    static void ClearShared();

    static void DescribeClass(ambrel::ClassBuilder<GUIContent>& c);
};

class GUIClip : public System::Object
{
public:
    static void Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset);
    static void Pop();

    static void DescribeClass(ambrel::ClassBuilder<GUIClip>& c);

private:
    static void Internal_Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset);
    static void Internal_Pop();
};
} // namespace VeltoEngine
