#pragma once
// The task that runs a folder tree's watch loop on the tree's own thread. It is an object of
// its own, complete before the thread sees it, so the thread never calls into a window whose
// construction (a derived class's, say) is still going on.

#include "controls/DirWatcher.h"
#include "engine/threads/Task.h"

class CDirWatchTask : public CTask
{
public:
    explicit CDirWatchTask(CDirWatcher& watcher) : m_watcher(watcher) {}

    int Execute() override { return m_watcher.Run(); }

private:
    CDirWatcher& m_watcher;
};
