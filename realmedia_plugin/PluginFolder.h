#pragma once
// The folder of the loaded module that holds this code, found from the module itself, so the
// library may be installed under any file name.

#include <string>

// The folder with a trailing '/', or empty when the module cannot be found. Resolved once,
// when the module is loaded, so that a relative load path and a later change of the current
// directory do not matter.
const std::string& GetPluginFolder();
