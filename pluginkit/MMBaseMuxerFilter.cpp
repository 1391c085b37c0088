#include "pluginkit/MMBaseMuxerFilter.h"

#include <cwchar>

namespace
{
std::unique_ptr<wchar_t[]> CopyPath(const wchar_t* path)
{
    if (!path)
        return nullptr;
    const size_t length = std::wcslen(path);
    auto copy = std::make_unique<wchar_t[]>(length + 1);
    std::wmemcpy(copy.get(), path, length + 1);
    return copy;
}
} // namespace

CMMBaseMuxerFilter::~CMMBaseMuxerFilter() = default;

int CMMBaseMuxerFilter::Close()
{
    // Freed and forgotten in one step, so a second Close (or a SetOutputFile before Reset)
    // never frees a copy twice.
    m_outputPath.reset();
    m_thumbnailPath.reset();
    return 0;
}

int CMMBaseMuxerFilter::Reset()
{
    m_outputPath.reset();
    m_thumbnailPath.reset();
    m_params = nullptr;
    return 0;
}

int CMMBaseMuxerFilter::SetOutputFile(const wchar_t* path)
{
    m_outputPath = CopyPath(path);
    return 0;
}

int CMMBaseMuxerFilter::SetThumbnailFile(const wchar_t* path)
{
    m_thumbnailPath = CopyPath(path);
    return 0;
}

int CMMBaseMuxerFilter::SetParameter(IMMAVParameter* params)
{
    m_params = params;
    return 0;
}

int64_t CMMBaseMuxerFilter::GetCurrentTime()
{
    return 0;
}
