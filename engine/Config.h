#pragma once
// The program's settings between runs: one process-wide map from names to texts,
// loaded from an XML file beside the program at start-up and written back at exit.
// It knows no setting names itself. Used on the GUI thread only.

#include <unordered_map>
#include <wx/string.h>

class CConfig
{
public:
    // The single store, created empty on first use; null only when memory is exhausted.
    static CConfig* Instance();
    // The application deletes the store at exit; a later Instance() starts a new one.
    ~CConfig();

    CConfig(const CConfig&) = delete;
    CConfig& operator=(const CConfig&) = delete;

    // Remembers the path (also for a missing file, so Save writes there later); -1 when no
    // file exists (the stored values stay), else 0. A malformed file gives an empty store.
    int Load(const wxString& path);
    // The stored value, or the empty text.
    wxString GetValue(const wxString& name) const;
    int SetValue(const wxString& name, const wxString& value);
    // Writes every entry that XML can hold (the name an element name, the value free of
    // control characters) to the remembered path, replacing the file only once the new one
    // is complete; 0 on success, -1 on failure.
    int Save();

private:
    CConfig();

    wxString m_path;
    std::unordered_map<wxString, wxString> m_values;
};
