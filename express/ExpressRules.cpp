#include "express/ExpressRules.h"

#include "engine/ParameterManager.h"
#include "engine/interfaces/MMTypes.h"
#include "profiles/core/ProfileParameters.h"

#include <wx/filename.h>

SharedCommandIds ExpressCommandIds()
{
    SharedCommandIds ids;
    ListCommandIds& list = ids.list;
    list.addFiles = ID_ADD_FILES;
    list.removeFiles = ID_REMOVE_FILES;
    list.removeAll = ID_REMOVE_ALL;
    list.removeUnchecked = ID_REMOVE_UNCHECKED;
    list.openList = ID_OPEN_LIST;
    list.saveList = ID_SAVE_LIST;
    list.moveUp = ID_MOVE_UP;
    list.moveTop = ID_MOVE_TOP;
    list.moveDown = ID_MOVE_DOWN;
    list.moveBottom = ID_MOVE_BOTTOM;
    list.check = ID_CHECK;
    list.uncheck = ID_UNCHECK;
    list.checkAll = ID_CHECK_ALL;
    list.uncheckAll = ID_UNCHECK_ALL;
    list.decoderSettings = ID_DECODER_SETTINGS;
    list.startStop = ID_START_STOP;
    list.start = ID_START;
    list.stop = ID_STOP;
    ids.exit = ID_EXIT;
    ids.downloadFirst = ID_DOWNLOAD_FIRST;
    ids.help = ID_HELP;
    ids.about = ID_ABOUT;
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

OutputFolderStep OutputFolderStepFor(const wxString& folder, bool exists)
{
    if (folder.empty())
        return OutputFolderStep::AskForFolder;
    return exists ? OutputFolderStep::Open : OutputFolderStep::OfferCreate;
}
