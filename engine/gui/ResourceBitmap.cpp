/*
 * Loads PNG pictures from a resource archive member or a file, reading at most kMaxPictureBytes.
 * The bytes are then checked with IsPngWithinLimits and IsWholePng, and wxWidgets decodes them
 * only if both checks pass. Any failure gives an invalid image, or the null bitmap.
 */
#include "engine/gui/ResourceBitmap.h"

#include "engine/AppUtils.h"
#include "engine/Resources.h"

#include <string>
#include <wx/log.h>
#include <wx/mstream.h>

namespace
{
wxImage DecodePng(const std::string& bytes)
{
    if (!IsPngWithinLimits(bytes) || !IsWholePng(bytes))
        return wxImage();
    // Silences the toolkit's log, so undecodable bytes produce no log message and just give an
    // invalid image.
    wxLogNull quiet;
    wxMemoryInputStream in(bytes.data(), bytes.size());
    wxImage image;
    if (!image.LoadFile(in, wxBITMAP_TYPE_PNG))
        return wxImage();
    return image;
}
} // namespace

wxImage LoadResImage(const wxString& prefix, const wxString& name)
{
    std::string bytes;
    if (ReadResMember(prefix, name, kMaxPictureBytes, bytes) != ResMemberStatus::Read)
        return wxImage();
    return DecodePng(bytes);
}

wxImage LoadPictureFile(const wxString& path)
{
    std::string bytes;
    if (ReadRegularFile(path, kMaxPictureBytes, bytes) != FileReadResult::Read)
        return wxImage();
    return DecodePng(bytes);
}

wxBitmap LoadResBitmap(const wxString& prefix, const wxString& name)
{
    const wxImage image = LoadResImage(prefix, name);
    if (!image.IsOk())
        return wxNullBitmap;
    return wxBitmap(image);
}
