#pragma once
// A filter that writes an output file: keeps the output and thumbnail paths and the
// parameter set of the job.

#include "pluginkit/MMBaseFilter.h"

#include <memory>

class CMMBaseMuxerFilter : public CMMBaseFilter, public IMMMuxerFilter
{
public:
    CMMBaseMuxerFilter() = default;

    // Frees the path copies; the host calls Reset right after.
    int Close() override;
    // Forgets the paths and the parameter set.
    int Reset() override;

    // A null path keeps none; an empty one keeps an empty text.
    int SetOutputFile(const wchar_t* path) override;
    int SetThumbnailFile(const wchar_t* path) override;
    int SetParameter(IMMAVParameter* params) override;
    int64_t GetCurrentTime() override;
    ~CMMBaseMuxerFilter() override;

    // The kept copies, null when none.
    const wchar_t* GetOutputPath() const { return m_outputPath.get(); }
    const wchar_t* GetThumbnailPath() const { return m_thumbnailPath.get(); }
    IMMAVParameter* GetParameters() const { return m_params; }

protected:
    std::unique_ptr<wchar_t[]> m_outputPath;
    std::unique_ptr<wchar_t[]> m_thumbnailPath;
    IMMAVParameter* m_params = nullptr; // not owned
};
