/*
 * Holds copies of the player's and the shell's function tables, hands them out by reference, and
 * ends the process through an optional exit handler.
 */
#include "Runtime/platform/ShellHooks.h"

#include <cstdlib>

namespace
{
PlayerEntryTable g_Player;
ShellCallbacks g_Shell;
ShellExitHandler g_Exit = nullptr;
} // namespace

void SetPlayerEntryTable(const PlayerEntryTable& table)
{
    g_Player = table;
}
const PlayerEntryTable& GetPlayerEntryTable()
{
    return g_Player;
}
void SetShellCallbacks(const ShellCallbacks& callbacks)
{
    g_Shell = callbacks;
}
const ShellCallbacks& GetShellCallbacks()
{
    return g_Shell;
}

// The exit handler is not a table and stays installed.
void ResetShellTables()
{
    g_Player = PlayerEntryTable();
    g_Shell = ShellCallbacks();
}

void SetShellExitHandler(ShellExitHandler handler)
{
    g_Exit = handler;
}

void ShellExitProcess(int status)
{
    if (g_Exit != nullptr)
        g_Exit(status);
    else
        std::exit(status);
}
