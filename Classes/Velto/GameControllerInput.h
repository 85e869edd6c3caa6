#pragma once
// Game controllers as engine input: once per frame, after the touches are
// published, every connected pad's sticks become joystick axes and its buttons
// joystick-button keys ("joystick J button B" for pad J, and "joystick button
// B" while any pad holds B). A press of a pad's pause button shows as one frame
// of its button 0. Main thread only.
#include <cstdint>

void PollGameControllers();
// Formats "joystick J button B" and sets that key; a press also holds the
// any-pad key of B for this poll.
void ReportAggregatedJoystickButton(int32_t joystick, int32_t button, bool pressed);
// Forgets the pause presses and the key codes (tests).
void ResetGameControllerInput();
