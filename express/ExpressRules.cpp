/*
 * Turns the Express window's choices into plain values. A static table maps each command to its
 * identifier, and the shared handlers get that table together with the first Download identifier.
 * Small rules decide whether the folder text counts, the first output folder, which option boxes
 * are enabled and what Open Output Folder does. FillStartParameters is the only step that changes
 * anything: it reloads the profile into the given set and then writes the window's values over it.
 */
#include "express/ExpressRules.h"

#include "engine/ParameterManager.h"
#include "engine/interfaces/MMTypes.h"
#include "profiles/core/ProfileParameters.h"

#include <wx/filename.h>

const CommandTable& ExpressCommandTable()
{
    using C = Command;
    // Built on the first call only and returned by reference, so every caller shares this one
    // table. ID_DOWNLOAD_FIRST has no entry; it reaches the handlers through ExpressCommandIds.
    static const CommandTable table = {
        {C::AddFiles, ID_ADD_FILES},
        {C::RemoveFiles, ID_REMOVE_FILES},
        {C::RemoveAll, ID_REMOVE_ALL},
        {C::RemoveUnchecked, ID_REMOVE_UNCHECKED},
        {C::OpenList, ID_OPEN_LIST},
        {C::SaveList, ID_SAVE_LIST},
        {C::Exit, ID_EXIT},
        {C::MoveUp, ID_MOVE_UP},
        {C::MoveTop, ID_MOVE_TOP},
        {C::MoveDown, ID_MOVE_DOWN},
        {C::MoveBottom, ID_MOVE_BOTTOM},
        {C::Check, ID_CHECK},
        {C::Uncheck, ID_UNCHECK},
        {C::CheckAll, ID_CHECK_ALL},
        {C::UncheckAll, ID_UNCHECK_ALL},
        {C::DecoderSettings, ID_DECODER_SETTINGS},
        {C::OpenOutputFolder, ID_OPEN_OUTPUT_FOLDER},
        {C::StartStop, ID_START_STOP},
        {C::Start, ID_START},
        {C::Stop, ID_STOP},
        {C::Help, ID_HELP},
        {C::About, ID_ABOUT},
    };
    return table;
}

SharedCommandIds ExpressCommandIds()
{
    return {ExpressCommandTable(), ID_DOWNLOAD_FIRST};
}

bool HasOutputFolderText(const wxString& text)
{
    // Trim(true) strips only the right end. So "   " becomes empty and counts as no folder, while
    // " x" keeps its leading blank and counts.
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
    // The profile is loaded before the window's values, so the folder and the two ticks override
    // whatever the file stored. A null profile leaves the set untouched. An unreadable file leaves
    // it reset, and nothing below is applied.
    if (!snapshot.profile || LoadFromProfileFile(snapshot.profile, &params) != 0)
        return -1;
    params.SetOutFolder(snapshot.outFolder.wc_str());
    params.SetOverwrite(snapshot.overwrite);
    // The set takes merge as 1 or 0.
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
