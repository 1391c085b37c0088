/*
 * Loads many files into the conversion list behind a progress dialog made through the port. It
 * collects the media-file paths for a probe-ahead, then hands every path, in order, to the
 * caller's load. A scoped guard publishes the dialog through options.current for its lifetime.
 * Dialog updates are spaced by the given clock or the steady one, and a Cancel press needs
 * confirming before the loop ends.
 */
#include "convertlist/LoadingLoop.h"

#include "convertlist/ProgressDialogPort.h"
#include "engine/MediaProbe.h"
#include "engine/TerminationRequest.h"
#include "engine/UserMessages.h"

#include <memory>
#include <vector>
#include <wx/defs.h>
#include <wx/filename.h>
#include <wx/progdlg.h>
#include <wx/translation.h>

namespace
{
// Clears the published dialog pointer on every way out.
class PublishedDialog
{
public:
    PublishedDialog(IProgressDialog** slot, IProgressDialog* dialog) : m_slot(slot)
    {
        // A null slot means the caller does not track the dialog.
        if (m_slot)
            *m_slot = dialog;
    }
    ~PublishedDialog()
    {
        if (m_slot)
            *m_slot = nullptr;
    }
    PublishedDialog(const PublishedDialog&) = delete;
    PublishedDialog& operator=(const PublishedDialog&) = delete;

private:
    IProgressDialog** m_slot;
};

// The question belongs to the progress dialog, so it opens above it even where the dialog
// has no parent of its own (the explorer's) and the main window would be the question's.
bool UserConfirmsCancel(IProgressDialog& dialog)
{
    return ShowUserMessage(_("Do you want to cancel?"), _("Loading media files..."),
                           wxYES_NO | wxICON_QUESTION, dialog.Window()) == wxYES;
}
} // namespace

LoadPathKind ClassifyLoadPath(const wxString& path)
{
    const wxFileName name(path);
    // A path ending in a separator has an empty full name and is classed as Skip.
    if (!name.IsOk() || name.GetFullName().empty())
        return LoadPathKind::Skip;
    return name.GetExt().Lower() == "mlt" ? LoadPathKind::ListFile : LoadPathKind::MediaFile;
}

int LoadingProgressStyle()
{
    return wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME |
           wxPD_ESTIMATED_TIME | wxPD_SMOOTH | wxPD_REMAINING_TIME;
}

size_t RunLoadingLoop(const wxArrayString& paths, const std::function<void(const wxString&)>& load,
                      const LoadingLoopOptions& options)
{
    const int count = static_cast<int>(paths.size());
    if (count == 0)
        return 0;
    std::unique_ptr<IProgressDialog> dialog = ProgressDialogs().Create(
        _("Quorvex"), wxString::Format(_("Loading media files (1/%d)..."), count), count,
        options.parent, LoadingProgressStyle());
    // Declared after dialog, so it is destroyed first and clears the published pointer before the
    // dialog itself goes away.
    const PublishedDialog published(options.current, dialog.get());
    if (options.focusFirst)
        dialog->Focus();

    // The media files are probed ahead on a thread of their own while the rows go in.
    std::vector<wxString> mediaFiles;
    for (const wxString& path : paths)
        if (ClassifyLoadPath(path) == LoadPathKind::MediaFile)
            mediaFiles.push_back(path);
    const CProbeAhead probeAhead(std::move(mediaFiles));

    using Clock = std::chrono::steady_clock;
    // A caller can pass a fake clock. lastUpdate starts at the clock's epoch, but the i == 0 test
    // forces the first update anyway.
    const auto now = options.now ? options.now : [] { return Clock::now(); };
    const std::function<bool()> stopped =
        options.stopped ? options.stopped : std::function<bool()>(&TerminationRequested);
    Clock::time_point lastUpdate;
    size_t loaded = 0;
    for (int i = 0; i < count; ++i)
    {
        const Clock::time_point time = now();
        // If each file takes 30 ms, updates happen at files 0, 4 and 8, and so on, and always at
        // the last file.
        if (i == 0 || i == count - 1 || time - lastUpdate >= kLoadingUpdateInterval)
        {
            lastUpdate = time;
            const bool goOn = dialog->Update(
                i, wxString::Format(_("Loading media files (%d/%d)..."), i + 1, count));
            dialog->Focus();
            if (!goOn)
            {
                if (UserConfirmsCancel(*dialog))
                    break;
                // After a No, the Cancel state is taken back so later Updates return true, and
                // this file still loads.
                dialog->Resume();
            }
        }
        // Checked after the update, so a termination request that reaches the loop while the
        // dialog is updated is seen before the next load.
        if (stopped())
            break;
        load(paths[i]);
        // Skip-class paths are still handed to load and counted; the loop leaves them to load.
        ++loaded;
    }
    return loaded;
}
