#pragma once
// What the output-settings panel hands the main window and the player panel: the parameter
// set filled from the profile grid.

class IMMAVParameter;

class IProfileSetting
{
public:
    // The filled parameter set, or null when the grid cannot be read (the start is then
    // abandoned without a message). Called on the GUI thread, before any worker starts.
    virtual IMMAVParameter* GetParameters() = 0;

protected:
    ~IProfileSetting() = default;
};
