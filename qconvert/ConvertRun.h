#pragma once
// One qconvert run over the engine's window-free cores, the way the conversion list works:
// every file is probed with the decoders (ProbeMediaFile), then the probed files are
// converted one after the other by the conversion queue (CConvertQueue), whose notices come
// back to this tool's main thread through a manually pumped GUI dispatcher. One line per file
// is printed: "<done|failed|skipped> <file> <output or error text>".
//
// A failed file leaves nothing that looks complete: the queue removes the output the
// converter created for it (in merge mode the merged output), and nothing else.

#include "engine/ConvertQueue.h"
#include "engine/MMConverter.h"
#include "engine/ManualGuiDispatcher.h"
#include "engine/ParameterManager.h"
#include "engine/interfaces/MMContract.h"
#include "qconvert/StderrMessagePort.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

struct ConvertRunOptions
{
    bool keepGoing = false; // go on with the next file after a failure, as a new run
    int64_t rangeStart = MM_TIME_NONE;
    int64_t rangeEnd = MM_TIME_NONE;
};

class CConvertRun final : private IConvertQueueRows, private IConvertQueueListener
{
public:
    CConvertRun(CParameterManager& params, CStderrMessagePort& messages, std::ostream& out);
    CConvertRun(const CConvertRun&) = delete;
    CConvertRun& operator=(const CConvertRun&) = delete;
    ~CConvertRun();

    // The number of files that were not converted.
    int Run(const std::vector<std::string>& files, const ConvertRunOptions& options);

private:
    struct Row
    {
        std::string argument;
        std::unique_ptr<MediaFileInfo> record;
        bool ticked = false;
        bool printed = false;
    };

    // IConvertQueueRows
    int GetRowCount() override { return static_cast<int>(m_rows.size()); }
    bool IsChecked(int row) override { return m_rows[row].ticked; }
    MediaFileInfo* GetRecord(int row) override { return m_rows[row].record.get(); }

    // IConvertQueueListener
    void OnConvertStarting() override {}
    void OnRowStarted(int) override {}
    void OnRowFinished(int row, int result, RowFinish finish) override;
    void OnConvertStarted() override {}
    void OnJobEnded() override {}
    void ShowItemInfo(MediaFileInfo*) override {}
    void OnConvertStopping() override {}
    void OnConvertStopped(int result, MediaFileInfo* record,
                          const std::vector<wxString>& removedOutputs) override;

    void StartRun(CMMConverter::EarlierOutputs earlier);
    // Prints the rows before this one that the queue passed over: files no decoder read.
    void PrintPassedOver(int row);
    void PrintRest();
    void Print(Row& row, const char* result, const wxString& text);

    CParameterManager& m_params;
    CStderrMessagePort& m_messages;
    std::ostream& m_out;
    bool m_keepGoing = false;
    bool m_over = false;
    // Whether a file of the current run failed (rather than the run's end).
    bool m_rowFailed = false;
    int m_notConverted = 0;
    std::vector<Row> m_rows;

    CManualGuiDispatcher m_gui;
    CMMConverter m_converter;
    CConvertQueue m_queue;
};
