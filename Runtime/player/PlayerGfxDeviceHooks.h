#pragma once
// Connects the graphics device module to the player: the shell's device
// creation and teardown hooks and the device services the frame phases call.
// Main thread, at start-up.

// Fills the device entries of the shell's service hooks and the player's
// service hooks; entries already set (by tests) are kept.
void InstallGfxDeviceHooks();
// The shell's device creation: reads the threading options, creates the
// device for the selected rendering API (CreateGfxDevice(0)) and, on success,
// installs the end-of-frame synchronisation hook.
bool PlayerCreateGfxDevice();
