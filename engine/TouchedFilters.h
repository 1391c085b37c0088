#pragma once
// Filters that a chain build has made calls on. Unless the build is committed they are handed
// to the graph and released, so that each one of them is closed and reset after a failed build.

#include "engine/FilterGraphManager.h"

class CTouchedFilters
{
public:
    explicit CTouchedFilters(CMMFilterGraphManager& graph) : m_graph(graph) {}
    ~CTouchedFilters()
    {
        if (!m_committed)
        {
            m_graph.SetFilters(source, transform, sink);
            m_graph.ReleaseFilters();
        }
    }
    CTouchedFilters(const CTouchedFilters&) = delete;
    CTouchedFilters& operator=(const CTouchedFilters&) = delete;

    void Commit() { m_committed = true; }

    IMMFilter* source = nullptr;
    IMMFilter* transform = nullptr;
    IMMFilter* sink = nullptr;

private:
    CMMFilterGraphManager& m_graph;
    bool m_committed = false;
};
