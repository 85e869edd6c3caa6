#pragma once
// Registers the shell's Metal service and the Metal back end's device creator.
void RegisterPlayerMetal();
