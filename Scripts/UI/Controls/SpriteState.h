#pragma once
// SpriteState: the three sprites a selectable shows in its highlighted,
// pressed and disabled states when its transition swaps sprites.
#include "Platform/ambrel/ClassBuilder.h"
#include "Scripts/VeltoEngine/Physics.h"

namespace VeltoEngine::UI
{
struct SpriteState
{
    Ref<Sprite> m_HighlightedSprite;
    Ref<Sprite> m_PressedSprite;
    Ref<Sprite> m_DisabledSprite;

    Ref<Sprite> get_HighlightedSprite() const { return m_HighlightedSprite; }
    Ref<Sprite> get_PressedSprite() const { return m_PressedSprite; }
    Ref<Sprite> get_DisabledSprite() const { return m_DisabledSprite; }
    // Engine-object equality of the three: a destroyed sprite equals none.
    bool Equals(const SpriteState& other) const;
    bool operator==(const SpriteState& other) const { return Equals(other); }
    // The script side's two Equals forms: a record by value, and any object
    // (false unless it is a boxed SpriteState).
    bool EqualsRecord(SpriteState other) const { return Equals(other); }
    bool EqualsObject(Ref<System::Object> other) const;

    static void DescribeClass(ambrel::ClassBuilder<SpriteState>& c);
};
} // namespace VeltoEngine::UI
