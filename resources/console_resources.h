// The console's resource table: the two dialog layouts, the string table
// and the application icon.
#pragma once

#include "toolkit/toolkit.h"

const tk::ResourceTable& ConsoleResources();

// Makes ConsoleResources() the toolkit's table; call before any dialog runs.
void RegisterConsoleResources();

// The application icon, built from its 16-colour pixel map.
tk::IconResource BuildApplicationIcon();
