// A configurable test plug-in, built several times with different definitions:
//   FAKE_INIT_RESULT=n  Init returns n (default 0)
//   FAKE_NO_INIT        the library exports no Init
//   FAKE_NULL_INFO      Init succeeds but hands out no IMMPlugInInfo
// It offers a filter of every kind. Each filter's GetPinCount reports how many times
// the host asked for it, so tests see that every element asks exactly once. Init
// refuses to work unless the current directory is the library's own folder, as the
// host promises while it loads a plug-in.
#include "engine/interfaces/MMInterfaces.h"

#include <dlfcn.h>
#include <filesystem>
#include <system_error>

#ifndef FAKE_INIT_RESULT
#define FAKE_INIT_RESULT 0
#endif

namespace
{
class FakeFilter : public IMMFilter
{
public:
    int SetGraph(IMMGraphManager*) override { return 0; }
    int GetState() override { return MM_STATE_STOPPED; }
    int Reset() override { return 0; }
    int Close() override { return 0; }
    int Run() override { return 0; }
    int Pause() override { return 0; }
    int Stop() override { return 0; }
    int GetPinCount(int* count) override
    {
        *count = m_requests;
        return 0;
    }
    int GetPin(int, IMMPin** pin) override
    {
        *pin = nullptr;
        return -1;
    }
    int GetGraph(IMMGraphManager** graph) override
    {
        *graph = nullptr;
        return -1;
    }

    int m_requests = 0;

protected:
    ~FakeFilter() = default;
};

class FakeSource final : public FakeFilter, public IMMSourceFilter
{
public:
    int SetParameter(IMMAVParameter*) override { return 0; }
    int Open(MediaFileInfo*, int) override { return -1; }
    int GetMediaFileInfo(MediaFileInfo** file) override
    {
        *file = nullptr;
        return -1;
    }
};

class FakeTransform final : public FakeFilter, public IMMTransFilter
{
public:
    int SetParameter(IMMAVParameter*) override { return 0; }
    int Reset() override { return 0; }
    int BeginSnapshot() override { return 0; }
    int SaveSnapshot(const wchar_t*) override { return -1; }
    int EndSnapshot() override { return 0; }
};

class FakeMuxer final : public FakeFilter, public IMMMuxerFilter
{
public:
    int SetOutputFile(const wchar_t*) override { return -1; }
    int SetThumbnailFile(const wchar_t*) override { return -1; }
    int SetParameter(IMMAVParameter*) override { return 0; }
    int64_t GetCurrentTime() override { return -1; }
};

class FakeRenderer final : public FakeFilter, public IMMRenderFilter
{
public:
    int SetVideoWindow(MMVideoWindow*) override { return 0; }
    int SetVolume(int) override { return 0; }
    int64_t GetCurrentTime() override { return -1; }
};

FakeSource g_source;
FakeTransform g_transform;
FakeMuxer g_muxer;
FakeRenderer g_renderer;

class FakeInfo final : public IMMPlugInInfo
{
public:
    IMMFilter* GetFilter(int kind) override
    {
        FakeFilter* filter = nullptr;
        switch (kind)
        {
        case MM_FILTER_SOURCE:
            filter = &g_source;
            break;
        case MM_FILTER_TRANSFORM:
            filter = &g_transform;
            break;
        case MM_FILTER_MUXER:
            filter = &g_muxer;
            break;
        case MM_FILTER_RENDERER:
            filter = &g_renderer;
            break;
        default:
            return nullptr;
        }
        ++filter->m_requests;
        return filter;
    }
};

FakeInfo g_info;

[[maybe_unused]] bool RunsInOwnFolder()
{
    Dl_info self{};
    if (!dladdr(reinterpret_cast<void*>(&RunsInOwnFolder), &self) || !self.dli_fname)
        return false;
    std::error_code error;
    const auto folder =
        std::filesystem::canonical(std::filesystem::path(self.dli_fname).parent_path(), error);
    const auto cwd = std::filesystem::canonical(std::filesystem::current_path(error), error);
    return !error && folder == cwd;
}
} // namespace

#ifndef FAKE_NO_INIT
MM_PLUGIN_EXPORT int Init(IMMPlugInInfo** info)
{
    if (!RunsInOwnFolder())
        return -77;
#ifdef FAKE_NULL_INFO
    *info = nullptr;
#else
    *info = &g_info;
#endif
    return FAKE_INIT_RESULT;
}
#endif
