#pragma once
// Connects the graphics device module to the shell: its device creation and
// teardown hooks and the frame counters. Main thread, at start-up.

// Fills the device entries of the shell's service hooks; entries already set
// (by tests) are kept.
void InstallGfxDeviceHooks();
// The shell's device creation: reads the threading options, creates the
// device for the selected rendering API (CreateGfxDevice(0)).
bool PlayerCreateGfxDevice();
