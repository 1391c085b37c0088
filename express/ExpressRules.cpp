#include "express/ExpressRules.h"

#include "engine/ParameterManager.h"
#include "engine/interfaces/MMTypes.h"
#include "express/ProfileReader.h"

#include <wx/filename.h>

SharedCommandIds ExpressCommandIds()
{
    SharedCommandIds ids;
    ListCommandIds& list = ids.list;
    list.addFiles = IDX_ADD_FILES;
    list.removeFiles = IDX_REMOVE_FILES;
    list.removeAll = IDX_REMOVE_ALL;
    list.removeUnchecked = IDX_REMOVE_UNCHECKED;
    list.openList = IDX_OPEN_LIST;
    list.saveList = IDX_SAVE_LIST;
    list.moveUp = IDX_MOVE_UP;
    list.moveTop = IDX_MOVE_TOP;
    list.moveDown = IDX_MOVE_DOWN;
    list.moveBottom = IDX_MOVE_BOTTOM;
    list.check = IDX_CHECK;
    list.uncheck = IDX_UNCHECK;
    list.checkAll = IDX_CHECK_ALL;
    list.uncheckAll = IDX_UNCHECK_ALL;
    list.decoderSettings = IDX_DECODER_SETTINGS;
    list.startStop = IDX_START_STOP;
    list.start = IDX_START;
    list.stop = IDX_STOP;
    ids.exit = IDX_EXIT;
    ids.downloadFirst = IDX_DOWNLOAD_FIRST;
    ids.help = IDX_HELP;
    ids.about = IDX_ABOUT;
    return ids;
}

bool HasOutputFolderText(const wxString& text)
{
    wxString trimmed = text;
    trimmed.Trim(true);
    return !trimmed.empty();
}

wxString DefaultOutputFolder(const wxString& workingFolder)
{
    return wxFileName(workingFolder, "Output").GetFullPath();
}

int FillStartParameters(const StartSnapshot& snapshot, CParameterManager& params)
{
    if (!snapshot.profile || LoadFromProfileFile(snapshot.profile, &params) != 0)
        return -1;
    params.SetOutFolder(snapshot.outFolder.wc_str());
    params.SetOverwrite(snapshot.overwrite);
    params.SetMerge(snapshot.merge ? 1 : 0);
    params.m_converting = 1;
    return 0;
}

OptionBoxes OptionBoxesFor(const CParameterManager& params)
{
    return {params.m_overwriteAllowed != 0, params.m_mergeAllowed != 0};
}

std::optional<wxString> FailedFileText(int result, const MediaFileInfo* record)
{
    if (result != -1 || !record || !record->failed)
        return std::nullopt;
    return wxString(record->errorText);
}

OutputFolderStep OutputFolderStepFor(const wxString& folder, bool exists)
{
    if (folder.empty())
        return OutputFolderStep::AskForFolder;
    return exists ? OutputFolderStep::Open : OutputFolderStep::OfferCreate;
}
