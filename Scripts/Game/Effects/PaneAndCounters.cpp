/*
 * Switches a pane's object on and off, counts taps for an achievement and draws gizmos. The
 * classes do not depend on one another; GUIPane and GizmoText both draw through EffectGizmos.
 * GizmoText lowers its text, looks up an icon name per byte in a lazily built table and places the
 * icons in screen space.
 */
#include "Scripts/Game/Effects/PaneAndCounters.h"

#include <map>

#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Flow/AchievementTracker.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Vector3;

// The characters the gizmo folder has icons for.
constexpr const char* kGizmoCharacters = "abcdefghijklmnopqrstuvwxyz0123456789";

const std::map<char32_t, std::string>& GizmoIcons()
{
    // The function-local static is filled once, on the first call; 'a' maps to GizmoChar_a.png.
    static const std::map<char32_t, std::string> s_Icons = []
    {
        std::map<char32_t, std::string> icons;
        for (const char* c = kGizmoCharacters; *c != '\0'; ++c)
            icons[static_cast<char32_t>(*c)] = std::string("GizmoChar_") + *c + ".png";
        return icons;
    }();
    return s_Icons;
}
} // namespace

// ---- GUIPane ----

void GUIPane::Show()
{
    get_gameObject()->SetActive(true);
}

void GUIPane::Hide()
{
    get_gameObject()->SetActive(false);
}

void GUIPane::OnDrawGizmos()
{
    if (!showGizmo)
        return;
    Ref<VeltoEngine::Transform> own = get_transform();
    // The corners are transformed by the object, so the outline follows its position, rotation and
    // scale. a and b are opposite corners, as are c and d.
    const Vector3 a = own->TransformPoint(Vector3(-5.0f, 0.0f, -5.0f));
    const Vector3 b = own->TransformPoint(Vector3(5.0f, 0.0f, 5.0f));
    const Vector3 c = own->TransformPoint(Vector3(-5.0f, 0.0f, 5.0f));
    const Vector3 d = own->TransformPoint(Vector3(5.0f, 0.0f, -5.0f));
    EffectGizmos::SetColor(VeltoEngine::Color(1.0f, 0.0f, 0.0f, 1.0f));
    EffectGizmos::DrawLine(a, b);
    EffectGizmos::DrawLine(c, d);
    EffectGizmos::DrawLine(a, d);
    EffectGizmos::DrawLine(d, b);
    EffectGizmos::DrawLine(b, c);
    EffectGizmos::DrawLine(c, a);
}

void GUIPane::DescribeClass(ambrel::ClassBuilder<GUIPane>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(GUIPane, showGizmo)
        .VELTO_METHOD(GUIPane, Show)
        .VELTO_METHOD(GUIPane, Hide)
        .VELTO_METHOD(GUIPane, OnDrawGizmos);
}

// ---- AchievementCounter ----

void AchievementCounter::OnMouseDown()
{
    // Counted before reporting, so the first tap passes 1. Counting goes on past ten, and the
    // tracker receives those values too.
    ++count;
    AchievementTracker::get_Instance()->UnlockAtTen(count);
}

void AchievementCounter::DescribeClass(ambrel::ClassBuilder<AchievementCounter>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>().VELTO_FIELD(AchievementCounter, count);
}

// ---- GizmoText ----

std::string GizmoText::IconOf(char32_t character)
{
    const auto& icons = GizmoIcons();
    const auto found = icons.find(character);
    return found != icons.end() ? found->second : std::string();
}

void GizmoText::DrawText(Ref<System::String> text, Vector3 position)
{
    if (text.GetObject() == nullptr)
        Raise<System::NullReferenceException>("GizmoText: no text to draw");
    Ref<VeltoEngine::Camera> camera = VeltoEngine::Camera::get_current();
    if (!VeltoEngine::Object::Exists(camera))
        Raise<System::NullReferenceException>("GizmoText: no camera is rendering");
    std::string lower = Utf8(text);
    // Lowers ASCII letters alone; the bytes of other UTF-8 characters stay as they are and have no
    // icon.
    for (char& character : lower)
        if (character >= 'A' && character <= 'Z')
            character = static_cast<char>(character - 'A' + 'a');
    // The row is laid out in screen pixels at the depth of the position, so the spacing looks the
    // same at any distance from the camera.
    const Vector3 screen = camera->WorldToScreenPoint(position);
    float advance = 0.0f;
    for (const char character : lower)
    {
        // The step through unsigned char keeps bytes from 0x80 up in the range 128 to 255; a
        // signed char would turn them into huge code points.
        const std::string icon = IconOf(static_cast<char32_t>(static_cast<unsigned char>(character)));
        if (icon.empty())
            continue;
        EffectGizmos::DrawIcon(camera->ScreenToWorldPoint(Vector3(screen.x + advance, screen.y, screen.z)), icon);
        // Only drawn characters advance, so in "a b" the b sits 6 pixels from the a, not 12.
        advance += kAdvance;
    }
}

void GizmoText::DescribeClass(ambrel::ClassBuilder<GizmoText>& c)
{
    c.VELTO_METHOD(GizmoText, DrawText, ambrel::kMethodPublic | ambrel::kMethodStatic);
}
} // namespace tovanix
