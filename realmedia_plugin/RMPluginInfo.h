#pragma once
// The door of the plug-in: one static info object that owns the plug-in's only filter and is
// handed out by the exported Init.

#include "realmedia_plugin/RMMuxerFilter.h"

class CRMPluginInfo final : public IMMPlugInInfo
{
public:
    CRMPluginInfo() = default;
    CRMPluginInfo(const CRMPluginInfo&) = delete;
    CRMPluginInfo& operator=(const CRMPluginInfo&) = delete;
    ~CRMPluginInfo() = default;

    // The muxer for kind 8 (always the same object); null for every other kind.
    IMMFilter* GetFilter(int kind) override;

private:
    CRMMuxerFilter m_muxer;
};

// Stores the one info object of the library; never fails, the same object every call.
MM_PLUGIN_EXPORT int Init(IMMPlugInInfo** info);
