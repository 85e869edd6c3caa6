/*
 * Turns the state of connected game controllers into engine key states and joystick positions.
 * Each poll clears the any-pad button flags, walks the controllers in list order and reports axes
 * and buttons per pad, then publishes the merged flags as the any-pad keys. Pause presses arrive
 * separately through a handler, which leaves a flag for the next poll to pick up. The poll state
 * is shared by the handler, the reporting helpers and the poll itself, and is built on first use.
 */
#include "Classes/Velto/GameControllerInput.h"

#include <cstdio>

#include "Platform/kit/GameController.h"
#include "Runtime/platform/ShellInterface.h"

namespace
{
// Buttons 0 to 16 have an any-pad key; a higher or negative number sets only the key of its own
// pad.
constexpr int32_t kAggregatedButtons = 17;
struct AggregatedButton
{
    int32_t keyCode = 0;
    bool pressed = false;
};
struct ControllerPollState
{
    bool loaded = false;
    // Indexed by position in the controller list, so only the first four pads can report a pause
    // press.
    bool pauseFlags[4] = {false, false, false, false};
    AggregatedButton buttons[kAggregatedButtons];
};

ControllerPollState& PollState()
{
    static ControllerPollState s_State;
    return s_State;
}

void OnControllerPaused(kit::GameController& controller)
{
    const auto controllers = kit::GameControllers::Instance().Controllers();
    for (size_t i = 0; i < controllers.size() && i < 4; ++i)
        if (controllers[i] == &controller)
            PollState().pauseFlags[i] = !PollState().pauseFlags[i];
}

// Button B also drives axis B of the same pad, as a whole step: a trigger at 0.3 gives position
// 1.0, not 0.3.
void ReportButton(int32_t joystick, int32_t button, bool pressed, float value)
{
    ReportAggregatedJoystickButton(joystick, button, pressed);
    SetJoystickPosition(joystick, button, value != 0.0f ? 1.0f : 0.0f);
}

float Pressed(bool pressed)
{
    return pressed ? 1.0f : 0.0f;
}
} // namespace

void ReportAggregatedJoystickButton(int32_t joystick, int32_t button, bool pressed)
{
    char name[48];
    std::snprintf(name, sizeof name, "joystick %d button %d", joystick, button);
    SetKeyState(KeyCodeFromName(name), pressed);
    // Only presses are recorded here, so a pad that has B up cannot cancel another pad that holds
    // it.
    if (pressed && button >= 0 && button < kAggregatedButtons)
        PollState().buttons[button].pressed = true;
}

void PollGameControllers()
{
    ControllerPollState& s = PollState();
    if (!s.loaded)
    {
        for (int32_t n = 0; n < kAggregatedButtons; ++n)
        {
            char name[32];
            std::snprintf(name, sizeof name, "joystick button %d", n);
            s.buttons[n].keyCode = KeyCodeFromName(name);
        }
        s.loaded = true;
    }
    for (AggregatedButton& button : s.buttons)
        button.pressed = false;

    const auto controllers = kit::GameControllers::Instance().Controllers();
    for (size_t i = 0; i < controllers.size(); ++i)
    {
        kit::GameController& controller = *controllers[i];
        // Joystick numbers start at 1: the controller at index 0 is "joystick 1".
        const int32_t j = static_cast<int32_t>(i) + 1;
        if (!controller.HasPausedHandler())
            controller.SetPausedHandler(&OnControllerPaused);
        const kit::GamepadState& pad = controller.State();
        const bool up = pad.dpadY > 0, down = pad.dpadY < 0, left = pad.dpadX<0, right = pad.dpadX> 0;
        if (controller.IsExtended())
        {
            SetJoystickPosition(j, 0, pad.leftX);
            // The vertical axes are negated: a stick pushed to +1 is reported as -1.
            SetJoystickPosition(j, 1, -pad.leftY);
            SetJoystickPosition(j, 2, pad.rightX);
            SetJoystickPosition(j, 3, -pad.rightY);
        }
        else
        {
            SetJoystickPosition(j, 0, pad.dpadX);
            SetJoystickPosition(j, 1, -pad.dpadY);
        }
        ReportButton(j, 4, up, Pressed(up));
        ReportButton(j, 5, right, Pressed(right));
        ReportButton(j, 6, down, Pressed(down));
        ReportButton(j, 7, left, Pressed(left));
        ReportButton(j, 14, pad.a, Pressed(pad.a));
        ReportButton(j, 13, pad.b, Pressed(pad.b));
        ReportButton(j, 12, pad.y, Pressed(pad.y));
        ReportButton(j, 15, pad.x, Pressed(pad.x));
        ReportButton(j, 8, pad.leftShoulder, Pressed(pad.leftShoulder));
        ReportButton(j, 9, pad.rightShoulder, Pressed(pad.rightShoulder));
        if (controller.IsExtended())
        {
            ReportButton(j, 10, pad.leftTrigger > 0, pad.leftTrigger);
            ReportButton(j, 11, pad.rightTrigger > 0, pad.rightTrigger);
        }
        // Motion goes on axes 15 to 27, over button X's axis 15.
        if (const kit::GamepadMotion* motion = controller.Motion())
        {
            // Nine values fill axes 15 to 23 in this order, three per group; the attitude's four
            // components follow on 24 to 27.
            const float* const groups[] = {motion->gravity, motion->userAcceleration, motion->rotationRate};
            int32_t axis = 15;
            for (const float* group : groups)
                for (int32_t k = 0; k < 3; ++k)
                    SetJoystickPosition(j, axis++, group[k]);
            for (int32_t k = 0; k < 4; ++k)
                SetJoystickPosition(j, axis++, motion->attitude[k]);
        }
        if (i < 4)
        {
            // Clearing the flag after reporting it makes the next poll report button 0 as
            // released.
            ReportAggregatedJoystickButton(j, 0, s.pauseFlags[i]);
            s.pauseFlags[i] = false;
        }
        else
        {
            ReportAggregatedJoystickButton(j, 0, false);
        }
    }
    for (const AggregatedButton& button : s.buttons)
        SetKeyState(button.keyCode, button.pressed);
}

void ResetGameControllerInput()
{
    // Key codes are looked up again at the next poll, since the loaded flag is reset too.
    PollState() = ControllerPollState();
}
