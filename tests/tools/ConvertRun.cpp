/*
 * Runs conversions for a command-line run. Run probes every argument first, then hands each probed
 * file to the converter and blocks in ConvertOne until OnConvertFinished, called on the
 * converter's notifying thread, appends a result to m_results under m_mutex. Outputs are found by
 * snapshotting the output folder (inode, modification time and size of each regular file) and
 * diffing later snapshots against it. The diff lets a done line name the converted file and lets a
 * failure delete what was written; in merge mode the snapshot taken when the run opened is the
 * baseline.
 */
#include "tests/tools/ConvertRun.h"

#include "engine/PluginManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <system_error>
#include <wx/filename.h>

namespace fs = std::filesystem;

namespace
{
const wchar_t* const kUnknownFormat = L"Unknown Format";

// Upper-cases a copy of the extension, so ".thm" and ".THM" both match; a path without an
// extension yields an empty string and is not a thumbnail.
bool IsThumbnail(const fs::path& path)
{
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return ext == ".THM";
}

// The converted file among what a job wrote (a thumbnail may come with it).
wxString MainOutput(const std::vector<fs::path>& outputs)
{
    for (const fs::path& path : outputs)
    {
        if (!IsThumbnail(path))
            return wxString::FromUTF8(path.string());
    }
    // When every changed path is a thumbnail the first one is named, and "-" stands in when
    // nothing changed, so the printed line keeps its three fields.
    return outputs.empty() ? wxString("-") : wxString::FromUTF8(outputs.front().string());
}

// The stamp "inode:seconds.nanoseconds:size" differs when a file is rewritten in place (new time
// or size) or replaced (new inode). lstat does not follow symlinks, and a failing lstat gives an
// empty stamp.
std::string Stamp(const fs::path& path)
{
    struct stat info = {};
    if (::lstat(path.c_str(), &info) != 0)
        return std::string();
    return std::to_string(info.st_ino) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec) + ":" + std::to_string(info.st_size);
}
} // namespace

CConvertRun::CConvertRun(CParameterManager& params, CStderrMessagePort& messages, std::ostream& out)
    : m_params(params), m_messages(messages), m_out(out)
{
    // The destructor stops the converter before clearing this listener again.
    m_converter.SetListener(this);
}

CConvertRun::~CConvertRun()
{
    m_converter.Stop();
    m_converter.SetListener(nullptr);
}

void CConvertRun::OnConvertFinished(int result)
{
    // As the conversion list does: a failure stops the converter at once, on the notifying
    // thread, before anything else happens.
    if (result == MM_CONVERT_FAILED)
        m_converter.Stop();
    // Notified under the lock: once the waiter sees the result it may end the run at once.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Results are only appended, never cleared, so ConvertOne finds its own result at the index it
    // recorded before starting.
    m_results.push_back(result);
    m_finished.notify_all();
}

int CConvertRun::Run(const std::vector<std::string>& files, const ConvertRunOptions& options)
{
    std::vector<InputFile> inputs;
    for (const std::string& argument : files)
    {
        InputFile input;
        input.argument = argument;
        // All arguments are probed before any conversion, so removeAfterProbe is deleted after the
        // last probe and before the first conversion.
        input.probed = Probe(input);
        if (input.probed)
        {
            // MM_TIME_NONE leaves a bound as the probe set it; any other value overrides it.
            if (options.rangeStart != MM_TIME_NONE)
                input.info->rangeStart = options.rangeStart;
            if (options.rangeEnd != MM_TIME_NONE)
                input.info->rangeEnd = options.rangeEnd;
        }
        inputs.push_back(std::move(input));
    }
    if (!options.removeAfterProbe.empty())
    {
        std::error_code ignored;
        fs::remove(options.removeAfterProbe, ignored);
    }

    const bool merge = m_params.GetMerge() != 0;
    int notConverted = 0;
    // runOpen means the converter was reset and runStart captured; runEnded, set by a failure
    // without keepGoing, turns every later file into a skipped line.
    bool runOpen = false;
    bool runEnded = false;
    FolderState runStart;
    for (InputFile& input : inputs)
    {
        if (!input.probed)
        {
            // The list shows such a file as failed and goes on with the next one.
            Print("failed", input.argument, wxString(input.info->errorText));
            ++notConverted;
            continue;
        }
        if (runEnded)
        {
            Print("skipped", input.argument, "not converted: an earlier file failed");
            ++notConverted;
            continue;
        }
        if (!runOpen)
        {
            // A run opens at the first file and again after each failure, so with keepGoing the
            // file after a failure starts over with a fresh runStart.
            m_converter.ResetRun();
            m_converter.SetParameter(&m_params);
            runStart = ReadOutputFolder();
            runOpen = true;
        }

        const FolderState before = ReadOutputFolder();
        m_messages.ClearLastText();
        MediaFileInfo* info = input.info.get();
        // Clearing the flag and text means any error text read after a failure belongs to this
        // conversion.
        info->failed = 0;
        info->SetErrorText(L"");
        if (ConvertOne(info) == MM_CONVERT_DONE)
        {
            // With merge, files a and b write one output; after b is done it still differs from
            // runStart, so it is named even if unchanged since a.
            Print("done", input.argument, MainOutput(ChangedSince(merge ? runStart : before)));
            continue;
        }

        ++notConverted;
        wxString text(info->errorText);
        // The converter's own text comes first, then the last message sent to stderr, then a fixed
        // text.
        if (text.empty())
            text = m_messages.LastText();
        if (text.empty())
            text = "the conversion failed while streaming";
        Print("failed", input.argument, text);
        // The converter has been stopped, so the output is closed and can go.
        m_converter.Stop();
        RemoveOutputs(ChangedSince(merge ? runStart : before));
        runOpen = false;
        // The counter above, not this flag, decides the return value; both failures and skips
        // count.
        runEnded = !options.keepGoing;
    }
    // Ends the run; a merged output is finished here.
    m_converter.Stop();
    return notConverted;
}

bool CConvertRun::Probe(InputFile& input)
{
    input.info = std::make_unique<MediaFileInfo>();
    MediaFileInfo& info = *input.info;
    info.Reset();
    wxFileName name(wxString::FromUTF8(input.argument));
    name.MakeAbsolute();
    const wxString path = name.GetFullPath();
    // SetSourcePath refusing the path is reported as too long, before any decoder is asked.
    if (!info.SetSourcePath(path.wc_str()))
    {
        info.SetErrorText(L"The path is too long");
        info.failed = 1;
        return false;
    }

    const CPluginManager* manager = CPluginManager::Instance();
    std::vector<CPluginEntry*> tried;
    try
    {
        // Each entry is added to tried before the cast, so even one that is not a source filter is
        // passed back to FindDecoder on the next call. The loop ends when FindDecoder gives null
        // or there is no manager.
        while (CPluginEntry* entry = manager ? manager->FindDecoder(path, tried) : nullptr)
        {
            tried.push_back(entry);
            auto* source = dynamic_cast<IMMSourceFilter*>(entry->m_sourceFilter);
            if (!source)
                continue;
            info.decoder = entry;
            const int result = source->Open(&info, MM_OPEN_PROBE);
            // The filter is closed and reset after every probe, accepted or not, so no decoder
            // stays open until conversion.
            entry->m_sourceFilter->Close();
            entry->m_sourceFilter->Reset();
            // A file the decoder accepted without a valid description is never converted.
            if (result == 0 && info.infoValid)
                return true;
        }
    }
    catch (...)
    {
    }
    // This point is reached when no decoder accepted the file, when there is no manager, or when a
    // decoder threw. The path is set again and the description is marked failed and invalid.
    info.SetSourcePath(path.wc_str());
    info.SetErrorText(kUnknownFormat);
    info.failed = 1;
    info.infoValid = 0;
    return false;
}

int CConvertRun::ConvertOne(MediaFileInfo* info)
{
    size_t before = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The count is taken before Convert, so a result reported inside Convert itself is still
        // found. The wait predicate also covers a notify that came before the wait.
        before = m_results.size();
    }
    // A chain that cannot start has already reported -1 when Convert returns.
    m_converter.Convert(info);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_finished.wait(lock, [&] { return m_results.size() > before; });
    return m_results[before];
}

CConvertRun::FolderState CConvertRun::ReadOutputFolder() const
{
    FolderState state;
    const fs::path folder(wxString(m_params.m_G_OutFolder).utf8_string());
    std::error_code error;
    // With an error_code the iteration stops at the first error, so a missing output folder gives
    // an empty state.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
    {
        if (it->is_regular_file(error))
            state[it->path()] = Stamp(it->path());
    }
    return state;
}

std::vector<fs::path> CConvertRun::ChangedSince(const FolderState& before) const
{
    std::vector<fs::path> changed;
    // Files that are new or have a different stamp are listed; files that disappeared are not.
    for (const auto& [path, stamp] : ReadOutputFolder())
    {
        const auto old = before.find(path);
        if (old == before.end() || old->second != stamp)
            changed.push_back(path);
    }
    return changed;
}

void CConvertRun::RemoveOutputs(const std::vector<fs::path>& outputs)
{
    for (const fs::path& path : outputs)
    {
        std::error_code error;
        // fs::remove returns false without an error when the file is already gone, and that case
        // prints nothing.
        if (fs::remove(path, error))
            std::fprintf(stderr, "qconvert: removed the incomplete output %s\n", path.c_str());
        else if (error)
            std::fprintf(stderr, "qconvert: cannot remove %s: %s\n", path.c_str(),
                         error.message().c_str());
    }
}

void CConvertRun::Print(const char* result, const std::string& file, const wxString& text)
{
    // std::endl flushes, so each result line is out before the next conversion begins.
    m_out << result << ' ' << file << ' ' << text.utf8_string() << std::endl;
}
