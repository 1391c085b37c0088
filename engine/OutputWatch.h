#pragma once
// Tells which files a conversion attempt created, so that the incomplete output of a failed
// or cancelled file can be removed without touching anything else. A file counts only when
// (1) its name is one the converter gives this source under the parameter set's naming rules
// (COutputNameRule: an output name or the thumbnail of one) and (2) it was created during the
// attempt: a file of that name that existed before, with the same identity (device, inode and birth
// time), stays whatever happened to its size or times, so another program's growing file, a log
// beside the outputs or an older output the converter left alone is never taken. The converter
// puts a file in place only when its job has ended and never a failed one, so what is found here
// is what it placed for the attempt (a stopped file's part, the merged output of a run that
// failed later).
//
// The converter knows the output's path only once Convert has run, so Begin notes every file
// the naming rules could give; given the paths where the converter put the job's files (its
// output and thumbnail), Created keeps exactly those, so another program's file that only looks
// like an output is left alone.
//
// Begin is called before Convert (in merge mode before the run's first file, since all files
// go into the output the first one created); Created and RemoveCreated once the converter has
// stopped and closed the output.

#include "engine/OutputNames.h"
#include "engine/interfaces/MMContract.h"

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <vector>
#include <wx/string.h>

class COutputWatch
{
public:
    // Notes which of the source's output names exist now. Without a usable output folder or
    // naming rule the watch stays inactive and reports nothing.
    void Begin(IMMAVParameter& params, const wxString& sourcePath);
    void Clear();
    bool IsActive() const { return m_active; }

    // The files created since Begin under the source's output names, in name order, outputs
    // before thumbnails.
    std::vector<wxString> Created() const;
    // Of those, only the files that written names (the same files, whatever the spelling of
    // the path); empty paths are ignored.
    std::vector<wxString> Created(const std::vector<wxString>& written) const;
    // Removes what Created(written) lists; returns the paths removed. A file that cannot be
    // removed is listed in failed (when given).
    std::vector<wxString> RemoveCreated(const std::vector<wxString>& written,
                                        std::vector<wxString>* failed = nullptr) const;
    // Removes what Created() lists, by the naming rules alone.
    std::vector<wxString> RemoveCreated(std::vector<wxString>* failed = nullptr) const;

private:
    struct Identity
    {
        dev_t device = 0;
        ino_t inode = 0;
        int64_t birthSeconds = 0;
        uint32_t birthNanoseconds = 0;
        bool operator==(const Identity&) const = default;
    };
    enum class NameKind
    {
        None,
        Output,
        Thumbnail,
    };

    NameKind Classify(const wxString& fileName) const;
    // The identity of a regular file (not a link) at path, relative to the folder descriptor;
    // false for anything else.
    static bool IdentityOf(int folder, const char* path, Identity& identity);
    // The regular files of the folder whose names the converter may give this source.
    std::map<wxString, Identity> Scan() const;
    static std::vector<wxString> Remove(const std::vector<wxString>& paths,
                                        std::vector<wxString>* failed);

    bool m_active = false;
    // The converter's naming rules for the source.
    COutputNameRule m_rule;
    std::map<wxString, Identity> m_before;
};
