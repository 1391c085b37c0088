#include "engine/ResourceBitmap.h"

#include <memory>
#include <wx/filesys.h>
#include <wx/image.h>
#include <wx/log.h>

wxBitmap LoadResBitmap(const wxString& prefix, const wxString& name)
{
    wxLogNull quiet;
    wxFileSystem fileSystem;
    const std::unique_ptr<wxFSFile> member(fileSystem.OpenFile(prefix + name));
    if (!member || !member->GetStream())
        return wxNullBitmap;

    wxImage image;
    if (!image.LoadFile(*member->GetStream(), wxBITMAP_TYPE_PNG))
        return wxNullBitmap;
    return wxBitmap(image);
}
