#pragma once
// Start-up and shutdown of the cloud services in the player: the per-frame
// phase (player-loop slot 8) that drives the requests of the installed cloud
// services manager, and the play-session tracker (made and destroyed through
// the runtime initialisation table). The player installs no manager, so the
// phase finds nothing to do and nothing is archived or sent. Main thread,
// before the runtime initialisation callbacks run.
void RegisterAnalyticsServices();
void UnregisterAnalyticsServices();
