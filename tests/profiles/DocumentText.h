#pragma once
// The bytes an XML document saves as, so tests compare what a save would write.

#include <gtest/gtest.h>

#include <string>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

namespace qvtest
{
inline std::string DocumentText(const wxXmlDocument& document)
{
    wxMemoryOutputStream out;
    EXPECT_TRUE(document.Save(out, 1));
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}
} // namespace qvtest
