#pragma once
// The file chooser answered by the test: it records each request and answers with the paths
// the test gave, or a cancel. It installs itself for its own lifetime.

#include "convertlist/FileDialogPort.h"

#include <vector>
#include <wx/arrstr.h>

namespace qvtest
{
class FileDialogRecorder : public IFileDialogPort
{
public:
    FileDialogRecorder() : m_previous(SetFileDialogPort(this)) {}
    ~FileDialogRecorder() override { SetFileDialogPort(m_previous); }
    FileDialogRecorder(const FileDialogRecorder&) = delete;
    FileDialogRecorder& operator=(const FileDialogRecorder&) = delete;

    bool ChooseFiles(const FileDialogRequest& request, wxArrayString& paths) override
    {
        requests.push_back(request);
        if (cancel)
            return false;
        paths = answer;
        return true;
    }

    std::vector<FileDialogRequest> requests;
    wxArrayString answer;
    bool cancel = false;

private:
    IFileDialogPort* m_previous;
};
} // namespace qvtest
