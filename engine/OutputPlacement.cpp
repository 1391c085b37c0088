#include "engine/OutputPlacement.h"

#include "engine/AppUtils.h"
#include "engine/OutputFolder.h"
#include "platform/UserTexts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <wx/intl.h>
#include <wx/log.h>

namespace
{
// A file exists when something other than a directory has the name; a link counts as the
// file it names, and a dangling link as a file (writing through it would create its target).
bool FileExists(const wxString& path)
{
    const std::string native = NativePath(path);
    struct stat info = {};
    if (native.empty() || ::lstat(native.c_str(), &info) != 0)
        return false;
    if (S_ISLNK(info.st_mode))
    {
        struct stat target = {};
        return !(::stat(native.c_str(), &target) == 0 && S_ISDIR(target.st_mode));
    }
    return !S_ISDIR(info.st_mode);
}

// Whether anything at all has the name, a dangling link or a folder included.
bool NameExists(const wxString& path)
{
    const std::string native = NativePath(path);
    struct stat info = {};
    return !native.empty() && ::lstat(native.c_str(), &info) == 0;
}

bool IdentityOf(const wxString& path, std::pair<dev_t, ino_t>& identity)
{
    const std::string native = NativePath(path);
    struct stat info = {};
    if (native.empty() || ::stat(native.c_str(), &info) != 0)
        return false;
    identity = {info.st_dev, info.st_ino};
    return true;
}

wxString FileNameOf(const wxString& path)
{
    return path.AfterLast('/');
}

// True when both names lead to one file, through links and hard links alike; names that
// differ only in letter case are different files here.
bool SameFile(const wxString& a, const wxString& b)
{
    std::pair<dev_t, ino_t> first;
    std::pair<dev_t, ino_t> second;
    return IdentityOf(a, first) && IdentityOf(b, second) && first == second;
}

PlacementFailure Failure(const wxString& box, const wxString& text)
{
    return PlacementFailure{true, box, text};
}

// Moves a finished file to its name, over what is there only when replacing: 0, or the
// system's error number (EEXIST when the name is taken and may not be replaced).
int MoveInto(const wxString& from, const wxString& to, bool replacing)
{
    if (replacing)
        return ::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0 ? 0 : errno;
    return RenameNoReplace(NativePath(from), NativePath(to));
}

PlacementFailure SameNameFailure()
{
    return Failure(_("The output file has the same name with the input file, please give a "
                     "different output folder."),
                   L"The output file has the same name with the input file, please give a "
                   L"different output folder.");
}

// The naming settings would put the output outside the folder; name is what was refused.
PlacementFailure OutsideFolderFailure(const wxString& name)
{
    return Failure(
        wxString::Format(_("The output file name '%s' does not name a file inside the "
                           "output folder: it may not hold '/' nor be '.' or '..'."),
                         name),
        wxString::Format("The output file name '%s' does not name a file inside the output "
                         "folder: it may not hold '/' nor be '.' or '..'.",
                         name));
}
} // namespace

void COutputPlacement::SetRunInputs(const std::vector<wxString>& paths)
{
    m_runInputs.clear();
    for (const wxString& path : paths)
    {
        Identity identity;
        if (IdentityOf(path, identity))
            m_runInputs.push_back(identity);
    }
}

void COutputPlacement::ResetRun(bool keepOutputs)
{
    m_runInputs.clear();
    m_work.Discard();
    m_workFailed = false;
    if (!keepOutputs)
        m_runOutputs.clear();
}

wxString COutputPlacement::NameOutput(const wxString& folder, const wxString& pattern,
                                      const wxString& ext, bool overwrite,
                                      const wxString& sourcePath, int& counter,
                                      OutputNaming& naming, PlacementFailure& failure) const
{
    if (folder.empty())
    {
        // An empty folder would put the output into the file system's root.
        failure = Failure(_(kNoOutputFolderText), kNoOutputFolderText);
        return wxString();
    }
    COutputNameRule rule;
    const OutputNameError error = rule.Set(folder, pattern, ext, sourcePath);
    if (error == OutputNameError::InvalidPattern)
    {
        failure = Failure(wxString::Format(_("The output file name '%s' is invalid, please check "
                                             "your output settings."),
                                           pattern),
                          wxString());
        return wxString();
    }
    if (error == OutputNameError::OutsideFolder)
    {
        failure = OutsideFolderFailure(pattern.empty() ? ext : pattern);
        return wxString();
    }
    wxString reason;
    if (MakeDir(folder, &reason) != 0)
    {
        failure =
            Failure(CreateFolderFailedText(folder, reason),
                    wxString::Format("Create output folder '%s' failed. %s.", folder, reason));
        return wxString();
    }

    // Every name is tried as if free names were sought: under overwrite only a name that cannot
    // be replaced is passed over.
    const OutputNameChoice choice =
        rule.Choose(false, counter, MaxNameTries,
                    [&](const wxString& path) { return IsNameTaken(path, overwrite); });
    if (choice.found && !rule.ChecksExistingFiles() && IsRunOutput(choice.path))
    {
        // That rule gives one name only, and this run has written a file there already.
        failure = Failure(wxString::Format(_("The output file '%s' was written by this run "
                                             "already, please check your output settings."),
                                           choice.path),
                          wxString::Format("The output file '%s' was written by this run "
                                           "already, please check your output settings.",
                                           choice.path));
        return wxString();
    }
    if (choice.error == OutputNameError::OutsideFolder)
    {
        failure = OutsideFolderFailure(choice.name);
        return wxString();
    }
    if (!choice.found)
    {
        failure = Failure(wxString::Format(_("Can not find a free output file name for '%s' in "
                                             "'%s', please check your output settings."),
                                           sourcePath, folder),
                          wxString());
        return wxString();
    }
    naming = OutputNaming{rule, overwrite};
    // Whatever rule named it, the output must never be the input file itself (the old file at
    // an overwritten name stays until a finished output takes its place), nor any other file
    // the run is still to read.
    if (SameFile(choice.path, sourcePath))
    {
        failure = SameNameFailure();
        return wxString();
    }
    if (IsRunInput(choice.path))
    {
        failure = RunInputFailure(choice.path);
        return wxString();
    }
    return choice.path;
}

PlacementFailure COutputPlacement::CheckThumbnail(const wxString& thumbnail,
                                                  const wxString& sourcePath) const
{
    if (SameFile(thumbnail, sourcePath))
        return Failure(SameNameFailure().box, wxString());
    if (IsRunInput(thumbnail))
        return RunInputFailure(thumbnail);
    return PlacementFailure();
}

PlacementFailure COutputPlacement::CheckAppended(const wxString& sourcePath, const wxString& output,
                                                 const wxString& thumbnail)
{
    // Read as the next file, the merged output would be appended to itself.
    if (SameFile(sourcePath, output) || SameFile(sourcePath, thumbnail))
        return SameNameFailure();
    return PlacementFailure();
}

bool COutputPlacement::CreateWork(const wxString& outputPath, const OutputNaming& naming,
                                  PlacementFailure& failure)
{
    m_workFailed = false;
    m_rule = naming.rule;
    m_overwrite = naming.overwrite;
    const int error = m_work.Create(m_rule.Folder(), FileNameOf(outputPath));
    if (error == 0)
        return true;
    failure = Failure(wxString::Format(_("Encoding to '%s' failed, please check whether the "
                                         "output file and the encoding parameters are valid."),
                                       outputPath),
                      wxString::Format("Writing the output file failed: %s.",
                                       wxSysErrorMsgStr(static_cast<unsigned long>(error))));
    return false;
}

wxString COutputPlacement::WorkingPathOf(const wxString& path) const
{
    return m_work.PathOf(FileNameOf(path));
}

PlacedOutput COutputPlacement::Place(bool finished, const wxString& from,
                                     const wxString& thumbnailFrom, const wxString& output,
                                     int& counter)
{
    PlacedOutput placed;
    if (!m_work.IsActive() || from.empty() || !FileExists(from))
    {
        // The job wrote nothing that could be kept.
        m_work.Discard();
        return placed;
    }
    // Only a finished file replaces one, and only where it was asked for (the rule that gives
    // one name only takes it whatever is there).
    const bool replacing = finished && (m_overwrite || !m_rule.ChecksExistingFiles());
    wxString target = output;
    int error = 0;
    bool done = false;
    if (replacing && IsReplaceable(target, true))
    {
        error = MoveInto(from, target, true);
        done = error == 0;
    }
    for (int tries = 0; !done && error == 0 && tries < MaxNameTries; ++tries)
    {
        error = MoveInto(from, target, false);
        done = error == 0;
        if (error != EEXIST)
            break;
        error = 0;
        // Something took the name while the file was written: the next free one.
        const OutputNameChoice choice =
            m_rule.ChecksExistingFiles()
                ? m_rule.Choose(false, counter, MaxNameTries,
                                [&](const wxString& path) { return IsNameTaken(path, false); })
                : OutputNameChoice();
        if (!choice.found)
        {
            error = EEXIST;
            break;
        }
        target = choice.path;
    }
    if (!done && error == 0)
        error = EEXIST;
    if (!done)
    {
        placed.failure =
            error == EEXIST
                ? wxString::Format("Can not find a free output file name in '%s', please "
                                   "check your output settings.",
                                   m_rule.Folder())
                : wxString::Format("Writing the output file '%s' failed: %s.", target,
                                   wxSysErrorMsgStr(static_cast<unsigned long>(error)));
        m_work.Discard();
        return placed;
    }
    Identity identity;
    if (IdentityOf(target, identity))
        m_runOutputs.push_back(identity);
    if (!thumbnailFrom.empty() && FileExists(thumbnailFrom))
    {
        wxString thumbnail = OutputThumbnailPath(target);
        const bool moved =
            MoveInto(thumbnailFrom, thumbnail, replacing && IsReplaceable(thumbnail, true)) == 0;
        if (moved && IdentityOf(thumbnail, identity))
            m_runOutputs.push_back(identity);
        if (moved)
            placed.thumbnail = thumbnail;
    }
    m_work.Discard();
    placed.output = target;
    return placed;
}

wxString COutputPlacement::MissingOutputText(const wxString& output, const wxString& written,
                                             bool finished, bool translated)
{
    const size_t slash = output.find_last_of('/');
    if (output.empty() || slash == wxString::npos)
        return wxString();
    // The output's name holds no '/', so what is before its last one is the output folder.
    const wxString folder = slash == 0 ? wxString("/") : output.substr(0, slash);
    const char* format = nullptr;
    wxString path;
    struct stat info = {};
    const std::string native = NativePath(folder);
    if (native.empty() || ::stat(native.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    {
        format = wxTRANSLATE("The output folder '%s' was removed during the conversion.");
        path = folder;
    }
    else if (finished && !FileExists(written))
    {
        format = wxTRANSLATE("The output file '%s' was removed during the conversion.");
        path = output;
    }
    if (!format)
        return wxString();
    return wxString::Format(translated ? wxGetTranslation(format) : wxString(format), path);
}

bool COutputPlacement::IsNameTaken(const wxString& path, bool replacing) const
{
    if (!NameExists(path))
        return false;
    // A run input keeps its name here: naming it fails the file with its own text.
    return !replacing || !IsReplaceable(path, false);
}

bool COutputPlacement::IsReplaceable(const wxString& path, bool inputsToo) const
{
    const std::string native = NativePath(path);
    struct stat info = {};
    if (native.empty() || ::stat(native.c_str(), &info) != 0)
        return true;
    const Identity identity(info.st_dev, info.st_ino);
    return !S_ISDIR(info.st_mode) &&
           std::find(m_runOutputs.begin(), m_runOutputs.end(), identity) == m_runOutputs.end() &&
           (!inputsToo ||
            std::find(m_runInputs.begin(), m_runInputs.end(), identity) == m_runInputs.end());
}

bool COutputPlacement::IsRunOutput(const wxString& path) const
{
    Identity identity;
    return IdentityOf(path, identity) &&
           std::find(m_runOutputs.begin(), m_runOutputs.end(), identity) != m_runOutputs.end();
}

bool COutputPlacement::IsRunInput(const wxString& path) const
{
    Identity identity;
    return IdentityOf(path, identity) &&
           std::find(m_runInputs.begin(), m_runInputs.end(), identity) != m_runInputs.end();
}

PlacementFailure COutputPlacement::RunInputFailure(const wxString& path) const
{
    return Failure(wxString::Format(_("The output file '%s' is one of the files to convert, "
                                      "please give a different output folder."),
                                    path),
                   wxString::Format("The output file '%s' is one of the files to convert, please "
                                    "give a different output folder.",
                                    path));
}
