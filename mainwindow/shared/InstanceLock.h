#pragma once
// Where the single-instance lock of both editions lives. The toolkit's default place is the
// home folder under the bare name, where a user's own folder called "Quorvex" (an output
// folder, say) would make the lock fail and let a second copy start. The lock goes instead
// into the user's runtime folder, or into a private folder of the user's under the temporary
// folder; only when neither can be had does it fall back to a hidden file in the home folder.

#include <string>

// The name both editions lock: the product's short name, so neither starts while the other
// runs.
inline constexpr const char* kInstanceName = "Quorvex";

struct InstanceLockPlace
{
    std::string folder;
    std::string name;
};

// runtimeDir is $XDG_RUNTIME_DIR (null when unset), tempDir the temporary folder, homeDir the
// home folder. The runtime folder counts when it is an absolute path to a real folder of the
// user's own; the private folder "quorvex-<uid>" is created with mode 0700 when missing and
// used only when it is a real folder of the user's own that nobody else may enter.
InstanceLockPlace FindInstanceLockPlace(const char* runtimeDir, const std::string& tempDir,
                                        const std::string& homeDir);

// The same for this process's environment.
InstanceLockPlace InstanceLockPlaceHere();
