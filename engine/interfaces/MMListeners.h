#pragma once
// How the engine reports to its owners. Implemented by the converter, the player,
// the conversion list and the player panel.

#include "MMTypes.h"

class IMMGraphListener
{
public:
    virtual void OnStart() = 0;
    virtual void OnPause() = 0;
    virtual void OnStop() = 0;
    virtual void OnError(int code) = 0;
    virtual void OnComplete() = 0;

protected:
    ~IMMGraphListener() = default;
};

class IMMConverterListener
{
public:
    virtual void OnConvertStarted() = 0;
    virtual void OnConvertFinished(int result) = 0; // MMConvertResult

protected:
    ~IMMConverterListener() = default;
};

class IMMPlayerListener
{
public:
    // Null when playback ended (or stopped on a streaming failure); the file, with
    // its failed flag and error text, when starting or pausing it failed.
    virtual void OnPlayerEvent(MediaFileInfo* file) = 0;

protected:
    ~IMMPlayerListener() = default;
};
