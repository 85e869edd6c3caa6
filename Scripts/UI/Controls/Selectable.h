#pragma once
// VeltoEngine.UI.Selectable: the base of every interactive control. Three
// input flags (pointer over, pointer held, holds the selection) and the
// interactable switches give one state, Normal, Highlighted or Pressed;
// Disabled is only shown, never stored. The state is shown by a tint of the
// target graphic, a sprite swap or an animator trigger. Every enabled
// selectable is listed, in the order enabled, for automatic navigation,
// which picks the neighbour nearest and most straight ahead. Main thread.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/corlib/List.h"
#include "Scripts/UI/Controls/Graphic.h"
#include "Scripts/UI/Controls/SpriteState.h"
#include "Scripts/UI/Controls/TransitionColors.h"
#include "Scripts/UI/EventSystem/EventDispatch.h"
#include "Scripts/UI/EventSystem/UIComponentBase.h"
#include "Scripts/VeltoEngine/StateMachineBehaviour.h"

namespace VeltoEngine::UI
{
class Selectable;
class Image;

enum class InteractionState : int32_t
{
    Normal = 0,
    Highlighted = 1,
    Pressed = 2,
    Disabled = 3,
};

enum class TransitionKind : int32_t
{
    None = 0,
    TintColour = 1,
    ChangeSprite = 2,
    Animation = 3,
};

enum class NavigationMode : int32_t
{
    None = 0,
    Horizontal = 1,
    Vertical = 2,
    Automatic = 3,
    Explicit = 4,
};

struct Navigation
{
    NavigationMode m_Mode = NavigationMode::Automatic;
    Ref<Selectable> m_SelectOnUp;
    Ref<Selectable> m_SelectOnDown;
    Ref<Selectable> m_SelectOnLeft;
    Ref<Selectable> m_SelectOnRight;

    static Navigation get_standardNavigation() { return Navigation{}; }
    NavigationMode get_mode() const { return m_Mode; }
    void set_mode(NavigationMode value) { m_Mode = value; }
    Ref<Selectable> get_selectOnUp() const { return m_SelectOnUp; }
    void set_selectOnUp(Ref<Selectable> value) { m_SelectOnUp = value; }
    Ref<Selectable> get_selectOnDown() const { return m_SelectOnDown; }
    void set_selectOnDown(Ref<Selectable> value) { m_SelectOnDown = value; }
    Ref<Selectable> get_selectOnLeft() const { return m_SelectOnLeft; }
    void set_selectOnLeft(Ref<Selectable> value) { m_SelectOnLeft = value; }
    Ref<Selectable> get_selectOnRight() const { return m_SelectOnRight; }
    void set_selectOnRight(Ref<Selectable> value) { m_SelectOnRight = value; }
    // Modes equal and each target the same engine object.
    bool Equals(const Navigation& other) const;
    bool operator==(const Navigation& other) const { return Equals(other); }
    // The script-side Equals (record), by value.
    bool EqualsRecord(Navigation other) const { return Equals(other); }

    static void DescribeClass(ambrel::ClassBuilder<Navigation>& c);
};

class Selectable : public UIComponentBase,
                   public IPointerDownReceiver,
                   public IPointerUpReceiver,
                   public IPointerEnterReceiver,
                   public IPointerExitReceiver,
                   public ISelectReceiver,
                   public IDeselectReceiver,
                   public IMoveReceiver
{
public:
    using SelectableList = System::Collections::Generic::List<Selectable>;
    using GroupList = System::Collections::Generic::List<Component>;

    struct StaticFields
    {
        Ref<SelectableList> enabledSelectables;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    void Ctor();

    static Ref<SelectableList> get_enabledSelectables() { return Statics<Selectable>().enabledSelectables; }

    Navigation get_navigation() { return navigationSettings; }
    void set_navigation(Navigation value);
    TransitionKind get_transition() { return transitionKind; }
    void set_transition(TransitionKind value);
    TransitionColors get_colors() { return colors; }
    void set_colors(TransitionColors value);
    SpriteState get_spriteState() { return stateSprites; }
    void set_spriteState(SpriteState value);
    Ref<TransitionTriggers> get_animationTriggers() { return stateTriggers; }
    void set_animationTriggers(Ref<TransitionTriggers> value);
    Ref<Graphic> get_targetVisual() { return targetVisual; }
    // The target graphic when it is an image, else none; setting it stores
    // the target graphic and nothing more.
    Ref<Image> get_image();
    void set_image(Ref<Image> value);
    void set_targetVisual(Ref<Graphic> value);
    bool get_interactable() { return interactable; }
    void set_interactable(bool value);
    Ref<Animator> get_animator() { return GetComponent<Animator>(); }

    virtual bool CanInteract() { return groupsPermitInput && interactable; }
    bool IsPressed();
    [[deprecated("Is Pressed no longer requires eventData")]] bool IsPressed(Ref<UIEventData>) { return IsPressed(); }
    bool ShowsHighlight(Ref<UIEventData> record);
    void DeriveSelectionState(Ref<UIEventData> record);
    void ReactToInputChange(Ref<UIEventData> record);
    void ShowCurrentState(bool instant);
    virtual void ResetVisualsNow();
    virtual void ApplyStateVisuals(InteractionState state, bool instant);
    InteractionState get_derivedState() { return derivedState; }

    virtual Ref<Selectable> NeighbourOnLeft();
    virtual Ref<Selectable> NeighbourOnRight();
    virtual Ref<Selectable> NeighbourAbove();
    virtual Ref<Selectable> NeighbourBelow();
    Ref<Selectable> FindNeighbour(Vector3 direction);
    void Navigate(Ref<AxisMoveEvent> record, Ref<Selectable> target);

    virtual void OnPointerDown(Ref<PointerEvent> record) override;
    virtual void OnPointerUp(Ref<PointerEvent> record) override;
    virtual void OnPointerEnter(Ref<PointerEvent> record) override;
    virtual void OnPointerExit(Ref<PointerEvent> record) override;
    virtual void OnSelect(Ref<UIEventData> record) override;
    virtual void OnDeselect(Ref<UIEventData> record) override;
    virtual void OnMove(Ref<AxisMoveEvent> record) override;
    virtual void Select();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnCanvasGroupChanged() override;
    void OnDidApplyAnimationProperties() override;

    Navigation navigationSettings;
    TransitionKind transitionKind = TransitionKind::TintColour;
    TransitionColors colors;
    SpriteState stateSprites;
    Ref<TransitionTriggers> stateTriggers;
    bool interactable = true;
    Ref<Graphic> targetVisual;
    bool groupsPermitInput = true;
    InteractionState derivedState = InteractionState::Normal;
    bool pointerOver = false;
    bool pointerHeld = false;
    bool holdsSelection = false;
    Ref<GroupList> groupScratch;

    static void DescribeClass(ambrel::ClassBuilder<Selectable>& c);

protected:
    void PropertyChanged() { ShowCurrentState(false); }

private:
    void FadeTo(Color target, bool instant);
    void SwapTo(Ref<Sprite> sprite);
    void FireTrigger(Ref<System::String> name);
};

void DescribeSelectableClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
