#pragma once
// Life-cycle flags raised by the shell between frames and delivered to script
// code at a safe point of the next frame (the player loop's shell-event phase).
// Main thread only.

void NoteDisplaysChanged();
void MarkResignActive();
void MarkBecomeActive();
bool IsResignActivePending();
bool IsBecomeActivePending();
// Once per frame: displays changed → VeltoEngine.Display.FireDisplaysUpdated;
// resign pending → "OnApplicationPause"(true); become-active pending →
// "OnApplicationPause"(false). Each flag is cleared after its delivery.
void DeliverShellEvents();
// The keyboard script code opened is shown at the next repaint, not inside the
// script call that opened it.
void SetKeyboardShowPending();
// Shows the pending keyboard through the shell once and clears the flag.
void ShowPendingKeyboard();
// Clears every flag (tests).
void ResetShellEventFlags();
