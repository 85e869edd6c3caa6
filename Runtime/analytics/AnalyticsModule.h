#pragma once
// Start-up and shutdown of the cloud transport in the player: the per-frame
// phase (player-loop slot 8) that drives the requests of the installed cloud
// services manager. The player installs no manager, so the phase finds
// nothing to do and nothing is archived or sent. Main thread.
void RegisterAnalyticsServices();
void UnregisterAnalyticsServices();
