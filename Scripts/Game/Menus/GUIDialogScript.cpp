/*
 * Turns one mouse press into one stored answer and reports it through the Answered chain. Start
 * looks the named buttons up, Update hit-tests them against the press, and Answer records the
 * result before it calls the listeners. A non-zero answer is the latch: while it is set, Update
 * returns at once, and Open or ClearAnswer releases it. Listeners run inside Update, so they can
 * call back into the dialog before Answer has finished.
 */
#include "Scripts/Game/Menus/GUIDialogScript.h"

#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/EventChains.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
void GUIDialogScript::add_Answered(Ref<DialogAnsweredHandler> handler)
{
    AddEventHandler(Answered, handler);
}

void GUIDialogScript::remove_Answered(Ref<DialogAnsweredHandler> handler)
{
    RemoveEventHandler(Answered, handler);
}

Ref<VeltoEngine::GUIElement> GUIDialogScript::FindButton(const char* name)
{
    Ref<VeltoEngine::Transform> child = get_transform()->Find(Text(name));
    // A missing child gives null, which Holds later treats as a button that is not hit, so a
    // dialog may have one button or none.
    if (child.GetObject() == nullptr)
        return nullptr;
    return child->GetComponent<VeltoEngine::GUIElement>();
}

void GUIDialogScript::Start()
{
    answer = kNoAnswer;
    firstButton = FindButton(kFirstButton);
    secondButton = FindButton(kSecondButton);
    if (extraButtons.GetObject() == nullptr)
        return;
    Ref<VeltoEngine::Transform> own = get_transform();
    for (int32_t i = 0; i < extraButtons->get_Length(); ++i)
    {
        // An empty slot can never be pressed; only a misplaced element is
        // a fault of the scene.
        Ref<VeltoEngine::GUIElement> extra = (*extraButtons)[i];
        if (!VeltoEngine::Object::Exists(extra))
            continue;
        // Only the direct parent is compared, so a grandchild raises too. Both named buttons are
        // already stored by then.
        if (!VeltoEngine::Object::AreEqual(extra->get_transform()->get_parent(), own))
            Raise<System::Exception>(kMisplacedExtra);
    }
}

bool GUIDialogScript::Holds(Ref<VeltoEngine::GUIElement> element, VeltoEngine::Vector3 position)
{
    return VeltoEngine::Object::Exists(element) && element->HitTest(position);
}

void GUIDialogScript::Update()
{
    // The button-down query is true just for the frame in which the press begins, so holding the
    // button gives no second answer.
    if (answer != kNoAnswer || !VeltoEngine::Input::GetMouseButtonDown(0))
        return;
    if (anyPressAnswers)
    {
        // No element was hit-tested here, so pressed is null and listeners must go by the answer,
        // 4.
        answer = kAnyPressAnswer;
        pressed = nullptr;
        if (Answered.GetObject() != nullptr)
            Answered->Invoke(Ref<GUIDialogScript>(this));
        return;
    }
    const VeltoEngine::Vector3 position = VeltoEngine::Input::get_mousePosition();
    // Where elements overlap, the first button wins, then the second, then the extra with the
    // lowest index. Each branch returns because a listener may have cleared the answer, and the
    // same press must not then answer again.
    if (Holds(firstButton, position))
    {
        Answer(kFirstAnswer, firstButton);
        return;
    }
    if (Holds(secondButton, position))
    {
        Answer(kSecondAnswer, secondButton);
        return;
    }
    if (extraButtons.GetObject() == nullptr)
        return;
    for (int32_t i = 0; i < extraButtons->get_Length(); ++i)
    {
        Ref<VeltoEngine::GUIElement> extra = (*extraButtons)[i];
        if (Holds(extra, position))
        {
            Answer(kExtraAnswer, extra);
            return;
        }
    }
}

void GUIDialogScript::Answer(int32_t value, Ref<VeltoEngine::GUIElement> element)
{
    // Both fields are set before the listeners run, so GetAnswer and GetPressed already describe
    // this press. If a listener calls Open while value is 1, answer is back at 0 and the dialog
    // stays visible.
    answer = value;
    pressed = element;
    VeltoEngine::Debug::LogAsMessage(
        Ref<System::Object>(Text(Utf8(get_name()) + " / " + Utf8(element->get_name()) + " pressed")));
    if (Answered.GetObject() != nullptr)
        Answered->Invoke(Ref<GUIDialogScript>(this));
    // A listener may have opened the dialog again or cleared the answer to
    // take another press; only the answer just given hides it.
    if (hideOnAnswer && VeltoEngine::Object::Exists(Ref<VeltoEngine::Object>(this)) && answer == value &&
        VeltoEngine::Object::AreEqual(pressed, element))
        get_gameObject()->SetActive(false);
}

bool GUIDialogScript::IsOpen()
{
    return get_gameObject()->get_activeSelf();
}

void GUIDialogScript::Open()
{
    get_gameObject()->SetActive(true);
    // Calling this on a dialog that is already open still drops the old answer and lets it take a
    // new press.
    answer = kNoAnswer;
    pressed = nullptr;
}

void GUIDialogScript::Close()
{
    // The answer and the pressed element are kept, so they can still be read after closing.
    get_gameObject()->SetActive(false);
}

void GUIDialogScript::ClearAnswer()
{
    answer = kNoAnswer;
    pressed = nullptr;
}

void GUIDialogScript::DescribeClass(ambrel::ClassBuilder<GUIDialogScript>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .Implements<IDialogEvents>()
        .VELTO_FIELD(GUIDialogScript, hideOnAnswer)
        .VELTO_FIELD(GUIDialogScript, extraButtons)
        .VELTO_FIELD(GUIDialogScript, anyPressAnswers)
        .VELTO_FIELD(GUIDialogScript, Answered, kRunTime)
        .VELTO_FIELD(GUIDialogScript, answer, kRunTime)
        .VELTO_FIELD(GUIDialogScript, firstButton, kRunTime)
        .VELTO_FIELD(GUIDialogScript, secondButton, kRunTime)
        .VELTO_FIELD(GUIDialogScript, pressed, kRunTime)
        .VELTO_METHOD(GUIDialogScript, GetAnswer)
        .VELTO_METHOD(GUIDialogScript, GetPressed)
        .VELTO_METHOD(GUIDialogScript, IsOpen)
        .VELTO_METHOD(GUIDialogScript, Open)
        .VELTO_METHOD(GUIDialogScript, Close)
        .VELTO_METHOD(GUIDialogScript, ClearAnswer)
        .VELTO_METHOD(GUIDialogScript, add_Answered)
        .VELTO_METHOD(GUIDialogScript, remove_Answered);
}
} // namespace tovanix
