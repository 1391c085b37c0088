#pragma once
// The names the converter gives a source's output files, made and recognised by one set of
// rules, so the converter (which makes them) and the output watch (which recognises them) can
// never disagree:
//   - G_Filename, when set: literal text ("%%" for a percent sign, "${INFILE}" for the source's
//     base name) with at most one integer conversion (%d, %i or %u with flags "-+ 0", a width
//     and a precision of at most 999), formatted with the run's counter;
//   - else a G_Ext holding "${INFILE}": that text with the base name put in, one name only;
//   - else the base name with G_Ext, then "[1]", "[2]", ... before G_Ext while a name is taken.
// Every name is one file name inside the output folder: a pattern or extension holding a
// folder separator is refused, and so is a name that comes out empty, "." or "..".
// A thumbnail takes its output's path with the last extension replaced by "THM" (added when
// there is none).

#include <functional>
#include <string>
#include <wx/string.h>

enum class OutputNameError
{
    None,
    NoFolder,       // the output folder is empty
    InvalidPattern, // G_Filename cannot be formatted safely
    OutsideFolder,  // the name would not be a file directly inside the output folder
};

// The outcome of a search for a source's output name.
struct OutputNameChoice
{
    OutputNameError error = OutputNameError::None;
    bool found = false;
    wxString path; // found: the output path
    wxString name; // found: its file name; OutsideFolder: the name that was refused
};

class COutputNameRule
{
public:
    // Reads the naming settings for one source; on an error the rule names nothing.
    OutputNameError Set(const wxString& folder, const wxString& pattern, const wxString& ext,
                        const wxString& sourcePath);
    bool IsSet() const { return m_kind != Kind::None; }
    // False for the G_Ext rule with "${INFILE}", whose one name is taken whatever is there.
    bool ChecksExistingFiles() const { return m_kind != Kind::InFile; }
    const wxString& Folder() const { return m_folder; }

    // The output name for the source. With overwrite, the first name the rule gives (a
    // numbered rule raises the counter once); else the first name that exists() says is free,
    // in at most maxTries tries. The counter is the run's: raised before each numbered try,
    // never past INT_MAX (the search then ends). The G_Ext rule with "${INFILE}" gives its one
    // name without asking exists().
    OutputNameChoice Choose(bool overwrite, int& counter, int maxTries,
                            const std::function<bool(const wxString& path)>& exists) const;

    // Whether a file name in Folder() is one the rule gives (an output) or the thumbnail of
    // one.
    bool IsOutputName(const wxString& fileName) const;
    bool IsThumbnailName(const wxString& fileName) const;

    // The file name of a try: the counter's value for a numbered rule, the bracket number for
    // the plain rule (0 for none); empty when the rule is not set.
    wxString NameOf(int number) const;

private:
    enum class Kind
    {
        None,
        Numbered, // G_Filename
        InFile,   // G_Ext with "${INFILE}"
        Plain,    // base name, "[n]", G_Ext
    };

    wxString PathOf(const wxString& name) const;
    bool FormatsAsNumber(const wxString& middle) const;

    Kind m_kind = Kind::None;
    wxString m_folder;
    // A name: m_prefix, the varying part, m_suffix.
    wxString m_prefix;
    wxString m_suffix;
    // The integer conversion of a numbered rule ("%03d"); empty when it has none.
    std::wstring m_conversion;
};

// The path with its extension replaced by "THM" (added when it has none); a leading dot of the
// file name marks a hidden name, not an extension.
wxString OutputThumbnailPath(const wxString& path);
// Whether a name is usable as a file directly inside a folder: not empty, ".", "..", and
// without a folder separator.
bool IsPlainFileName(const wxString& name);
