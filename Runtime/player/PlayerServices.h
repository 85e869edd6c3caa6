#pragma once
// The engine services module's services: the screenshot's graphics (the
// shell's screenshot service is registered beside it, in
// InstallPlayerEntryTable). The player's own start-up, frame phases and
// shutdown call the modules they link directly.
// Main thread, at start-up.
void InstallEngineServiceHooks();
