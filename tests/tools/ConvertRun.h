#pragma once
// One qconvert run: probes every file with the decoders the plug-in manager offers, then
// converts the probed files one after the other through CMMConverter the way the conversion
// list does (next file only after a done result; a failure stops the converter at once and
// ends the run), and prints one line per file: "<done|failed|skipped> <file> <output or
// error text>".
//
// A failed file must not leave an output that looks complete: whatever was written for it
// is removed once the converter has closed it; in merge mode that is the merged output.

#include "engine/MMConverter.h"
#include "engine/ParameterManager.h"
#include "engine/interfaces/MMContract.h"
#include "tests/tools/StderrMessagePort.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

struct ConvertRunOptions
{
    bool keepGoing = false; // go on with the next file after a failure, as a new run
    int64_t rangeStart = MM_TIME_NONE;
    int64_t rangeEnd = MM_TIME_NONE;
    // A file deleted after the probe and before the first conversion.
    std::filesystem::path removeAfterProbe;
};

class CConvertRun final : public IMMConverterListener
{
public:
    CConvertRun(CParameterManager& params, CStderrMessagePort& messages, std::ostream& out);
    CConvertRun(const CConvertRun&) = delete;
    CConvertRun& operator=(const CConvertRun&) = delete;
    ~CConvertRun();

    // The number of files that were not converted.
    int Run(const std::vector<std::string>& files, const ConvertRunOptions& options);

    // IMMConverterListener
    void OnConvertStarted() override {}
    void OnConvertFinished(int result) override;

private:
    struct InputFile
    {
        std::string argument;
        std::unique_ptr<MediaFileInfo> info;
        bool probed = false;
    };

    // Size, time and inode of every file below the output folder.
    using FolderState = std::map<std::filesystem::path, std::string>;

    bool Probe(InputFile& file);
    int ConvertOne(MediaFileInfo* info);
    FolderState ReadOutputFolder() const;
    std::vector<std::filesystem::path> ChangedSince(const FolderState& before) const;
    void RemoveOutputs(const std::vector<std::filesystem::path>& outputs);
    void Print(const char* result, const std::string& file, const wxString& text);

    CParameterManager& m_params;
    CStderrMessagePort& m_messages;
    std::ostream& m_out;
    // Declared before the converter, so they outlive its graph thread.
    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::vector<int> m_results;

    CMMConverter m_converter;
};
