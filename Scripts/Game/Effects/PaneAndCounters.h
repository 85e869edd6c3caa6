#pragma once
// Small scene helpers: a menu pane that switches its own object and marks
// itself in the scene view (GUIPane), a counter that reports every tap on
// its collider to the achievement tracker, which unlocks its achievement at
// ten (AchievementCounter), and scene-view labels written as a row of
// per-character icons (GizmoText). Gizmos go to the editor's recorder (the
// player draws none). Main thread only.
#include <cstdint>
#include <map>
#include <string>

#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace tovanix
{
class GUIPane : public VeltoEngine::MonoBehaviour
{
public:
    bool showGizmo = false;

    void Show();
    void Hide();
    // A red 10 x 10 square in the object's XZ plane with both diagonals.
    void OnDrawGizmos();

    static void DescribeClass(ambrel::ClassBuilder<GUIPane>& c);
};

class AchievementCounter : public VeltoEngine::MonoBehaviour
{
public:
    int32_t count = 0;

    // A tap on the object's collider.
    void OnMouseDown();

    static void DescribeClass(ambrel::ClassBuilder<AchievementCounter>& c);
};

// The icon table is plain C++ (names, no script objects), built on first use.
class GizmoText : public System::Object
{
public:
    // Screen pixels between neighbouring characters.
    static constexpr float kAdvance = 6.0f;

    // Draws the lower-cased text at the world position, one icon per
    // character that has one (others are skipped without advancing).
    // Raises NullReferenceException for a null text or while no camera renders.
    static void DrawText(Ref<System::String> text, VeltoEngine::Vector3 position);
    // The icon of a character, "" for one without.
    static std::string IconOf(char32_t character);

    static void DescribeClass(ambrel::ClassBuilder<GizmoText>& c);
};
} // namespace tovanix
