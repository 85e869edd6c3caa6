#pragma once
// GUIDialogScript: a dialog built from screen-space GUI elements (pictures
// and texts hit-tested in screen pixels) instead of colliders. Two named
// child buttons and any number of extra buttons, which must be direct
// children of the dialog; the first press after opening answers (1 first
// button, 2 second, 3 an extra one, 4 any press when anyPressAnswers), tells
// the listeners and, with hideOnAnswer, hides the dialog. Later presses do
// nothing until Open or ClearAnswer. Main thread only.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
class GUIDialogScript;
using DialogAnsweredHandler = System::Action<Ref<GUIDialogScript>>;

// The dialog's answer event for listeners that do not know its class.
class IDialogEvents
{
public:
    static constexpr bool kScriptInterface = true;
    virtual void add_Answered(Ref<DialogAnsweredHandler> handler) = 0;
    virtual void remove_Answered(Ref<DialogAnsweredHandler> handler) = 0;
};

class GUIDialogScript : public VeltoEngine::MonoBehaviour, public IDialogEvents
{
public:
    static constexpr const char* kFirstButton = "FirstButton";
    static constexpr const char* kSecondButton = "SecondButton";
    static constexpr const char* kMisplacedExtra = "GUIDialogScript: an extra button must be a child of the dialog";

    static constexpr int32_t kNoAnswer = 0;
    static constexpr int32_t kFirstAnswer = 1;
    static constexpr int32_t kSecondAnswer = 2;
    static constexpr int32_t kExtraAnswer = 3;
    static constexpr int32_t kAnyPressAnswer = 4;

    bool hideOnAnswer = false;
    Ref<Array<VeltoEngine::GUIElement>> extraButtons;
    bool anyPressAnswers = false;
    Ref<DialogAnsweredHandler> Answered;
    int32_t answer = kNoAnswer;
    Ref<VeltoEngine::GUIElement> firstButton;
    Ref<VeltoEngine::GUIElement> secondButton;
    Ref<VeltoEngine::GUIElement> pressed;

    void Start();
    void Update();

    int32_t GetAnswer() { return answer; }
    Ref<VeltoEngine::GUIElement> GetPressed() { return pressed; }
    bool IsOpen();
    void Open();
    void Close();
    void ClearAnswer();
    void add_Answered(Ref<DialogAnsweredHandler> handler) override;
    void remove_Answered(Ref<DialogAnsweredHandler> handler) override;

    static void DescribeClass(ambrel::ClassBuilder<GUIDialogScript>& c);

private:
    Ref<VeltoEngine::GUIElement> FindButton(const char* name);
    // True when the element exists and its rectangle holds the point.
    static bool Holds(Ref<VeltoEngine::GUIElement> element, VeltoEngine::Vector3 position);
    void Answer(int32_t value, Ref<VeltoEngine::GUIElement> element);
};
} // namespace tovanix
