#pragma once
// Reading and writing the program's own XML files: the settings file, plugin.config and the
// encoding profiles. Any of them may have been edited by hand or handed over by someone else,
// so a file is read within bounds that no real one comes near (its size, how deep its
// elements nest, how many nodes it makes); a file beyond them is refused like a malformed one
// before it can exhaust the stack or memory. Text is gathered once per node, so reading time
// grows with the file, not with its square.

#include <cstddef>
#include <string_view>
#include <wx/string.h>
#include <wx/xml/xml.h>

struct XmlLimits
{
    std::size_t maxBytes = std::size_t{8} << 20; // the file, and all its text and attribute values
    std::size_t maxDepth = 256;                  // elements inside one another
    std::size_t maxNodes = 200000;               // elements, attributes, texts, comments, ...
};

enum class XmlStatus
{
    Loaded,
    Unreadable, // missing, not a regular file, or a read error
    TooLarge,
    TooDeep,
    TooManyNodes,
    DeclaresEntities, // none of our files declares entities; expanding them is how files bloat
    Malformed,
};

// Reads and parses a file as wxXmlDocument::Load does (the flags are its wxXMLDOC_ flags: white
// space only text nodes are dropped unless wxXMLDOC_KEEP_WHITESPACE_NODES is given). On anything
// but Loaded the document is left without nodes.
XmlStatus LoadXmlFile(const wxString& path, wxXmlDocument& document, int flags = wxXMLDOC_NONE,
                      const XmlLimits& limits = XmlLimits());

// The same for bytes already in memory.
XmlStatus ParseXml(std::string_view bytes, wxXmlDocument& document, int flags = wxXMLDOC_NONE,
                   const XmlLimits& limits = XmlLimits());

// Why a file was refused, for a log line ("nested deeper than 256 elements").
wxString DescribeXmlStatus(XmlStatus status, const XmlLimits& limits = XmlLimits());

// Writes the document with the given indentation step to a temporary file and renames it into
// place, so a failed write leaves the previous file as it was; false on failure, and also
// when the file would be too large to be read back within the limits.
bool SaveXmlFile(const wxXmlDocument& document, const wxString& path, int indentStep = 1,
                 const XmlLimits& limits = XmlLimits());
