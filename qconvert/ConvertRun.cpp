#include "qconvert/ConvertRun.h"

#include "engine/AppUtils.h"
#include "engine/GuiDispatcher.h"
#include "engine/MediaProbe.h"
#include "engine/PluginManager.h"

#include <chrono>
#include <cstdio>
#include <wx/filename.h>

namespace
{
bool IsThumbnail(const wxString& path)
{
    return path.Upper().EndsWith(".THM");
}

wxString MainOutput(const std::vector<wxString>& outputs)
{
    for (const wxString& path : outputs)
    {
        if (!IsThumbnail(path))
            return path;
    }
    return outputs.empty() ? wxString("-") : outputs.front();
}

// Makes this thread the GUI thread of the queue for the length of a run.
class CInstalledDispatcher
{
public:
    explicit CInstalledDispatcher(IGuiDispatcher& dispatcher)
        : m_previous(SetGuiDispatcher(&dispatcher))
    {
    }
    ~CInstalledDispatcher() { SetGuiDispatcher(m_previous); }
    CInstalledDispatcher(const CInstalledDispatcher&) = delete;
    CInstalledDispatcher& operator=(const CInstalledDispatcher&) = delete;

private:
    IGuiDispatcher* m_previous;
};
} // namespace

CConvertRun::CConvertRun(CParameterManager& params, CStderrMessagePort& messages, std::ostream& out)
    : m_params(params), m_messages(messages), m_out(out),
      m_queue(*this, m_converter, *this, CConvertQueue::Options{true})
{
    m_converter.SetListener(&m_queue);
}

CConvertRun::~CConvertRun()
{
    m_converter.Stop();
    m_converter.SetListener(nullptr);
}

int CConvertRun::Run(const std::vector<std::string>& files, const ConvertRunOptions& options)
{
    const CPluginManager* plugins = CPluginManager::Instance();
    for (const std::string& argument : files)
    {
        Row row;
        row.argument = argument;
        row.record = std::make_unique<MediaFileInfo>();
        wxFileName name(FileNameFromBytes(argument));
        name.MakeAbsolute();
        const MediaProbeResult probe =
            plugins ? ProbeMediaFile(*plugins, name.GetFullPath(), *row.record)
                    : MediaProbeResult::UnknownFormat;
        row.ticked = !ProbeFailed(probe);
        if (row.ticked)
        {
            if (options.rangeStart != MM_TIME_NONE)
                row.record->rangeStart = options.rangeStart;
            if (options.rangeEnd != MM_TIME_NONE)
                row.record->rangeEnd = options.rangeEnd;
        }
        m_rows.push_back(std::move(row));
    }

    m_keepGoing = options.keepGoing;
    m_notConverted = 0;
    m_over = false;
    CInstalledDispatcher installed(m_gui);
    StartRun(CMMConverter::EarlierOutputs::Forget);
    m_gui.PumpUntil([this] { return m_over; }, std::chrono::hours(24 * 365));
    // Ends the last run; a merged output is finished here.
    m_converter.Stop();
    PrintRest();
    return m_notConverted;
}

void CConvertRun::StartRun(CMMConverter::EarlierOutputs earlier)
{
    m_converter.ResetRun(earlier);
    m_converter.SetParameter(&m_params);
    m_messages.ClearLastText();
    m_queue.StartConvert(&m_params);
    // Without a file to convert nothing was handed to the converter and no notice will come.
    if (!m_queue.State().busy)
        m_over = true;
}

void CConvertRun::OnRowFinished(int row, int result, RowFinish)
{
    if (row < 0 || row >= GetRowCount())
        return;
    PrintPassedOver(row);
    Row& finished = m_rows[row];
    // Each file is tried once, also when its chain could not even be built.
    finished.ticked = false;
    if (result == MM_CONVERT_DONE)
    {
        // A merged output takes its name only once the run has finished it.
        Print(finished, "done",
              m_params.GetMerge() ? m_converter.GetOutputPath()
                                  : MainOutput(m_queue.CreatedOutputs()));
    }
    else
    {
        ++m_notConverted;
        m_rowFailed = true;
        // A failure without a stored text is told by the box it raised, if any.
        wxString text(finished.record->errorText);
        if (text.empty())
            text = m_messages.LastText();
        if (text.empty())
            text = "the conversion failed while streaming";
        Print(finished, "failed", text);
    }
    m_messages.ClearLastText();
}

void CConvertRun::OnConvertStopped(int result, MediaFileInfo* record,
                                   const std::vector<wxString>& removedOutputs)
{
    for (const wxString& path : removedOutputs)
        std::fprintf(stderr, "qconvert: removed the incomplete output %s\n",
                     path.utf8_str().data());
    if (result != MM_CONVERT_DONE && !m_rowFailed)
    {
        // Every file was done, yet the output could not be finished when the run ended.
        ++m_notConverted;
        wxString text(record ? record->errorText : L"");
        if (text.empty())
            text = m_messages.LastText();
        std::fprintf(stderr, "qconvert: the output could not be finished: %s\n",
                     text.utf8_str().data());
    }
    m_rowFailed = false;
    if (result != MM_CONVERT_DONE && m_keepGoing)
    {
        // After the queue has finished with this notice: a new run, as a user's next start.
        // One call is one task: a later file never replaces what an earlier run wrote.
        PostToGui([this] { StartRun(CMMConverter::EarlierOutputs::Keep); });
        return;
    }
    m_over = true;
}

void CConvertRun::PrintPassedOver(int row)
{
    for (int i = 0; i < row; ++i)
    {
        Row& passed = m_rows[i];
        if (passed.printed || (passed.ticked && passed.record->infoValid))
            continue;
        ++m_notConverted;
        const wxString text(passed.record->errorText);
        Print(passed, "failed", text.empty() ? wxString("no decoder described the file") : text);
    }
}

void CConvertRun::PrintRest()
{
    PrintPassedOver(GetRowCount());
    for (Row& row : m_rows)
    {
        if (row.printed)
            continue;
        ++m_notConverted;
        Print(row, "skipped", "not converted: an earlier file failed");
    }
}

void CConvertRun::Print(Row& row, const char* result, const wxString& text)
{
    row.printed = true;
    m_out << result << ' ' << row.argument << ' ' << text.utf8_string() << std::endl;
}
