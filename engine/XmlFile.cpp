/*
 * Builds a wxXmlDocument from XML bytes with expat while holding the input to XmlLimits, and saves
 * documents through an in-memory copy. LoadXmlFile reads the file, capped at maxBytes, and passes
 * the bytes to ParseXml. ParseXml drops any old tree and runs one expat pass whose callbacks feed
 * a TreeBuilder. The builder tracks the current parent and its last child, counts nodes, depth and
 * text bytes, and stops expat at the first limit passed. The tree reaches the document only when
 * nothing was refused and expat reported no error.
 */
#include "engine/XmlFile.h"

#include "engine/AppUtils.h"

#include <expat.h>

#include <climits>
#include <memory>
#include <string>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/strconv.h>

namespace
{
// TooLarge keeps its own status so DescribeXmlStatus can name the limit; Unreadable and any value
// outside the enum both end as Unreadable.
XmlStatus StatusOf(FileReadResult result)
{
    switch (result)
    {
    case FileReadResult::Read:
        return XmlStatus::Loaded;
    case FileReadResult::TooLarge:
        return XmlStatus::TooLarge;
    case FileReadResult::Unreadable:
        break;
    }
    return XmlStatus::Unreadable;
}

wxString FromExpat(const XML_Char* text)
{
    return wxString::FromUTF8(text);
}

// Only the four XML white space characters count, so a run of other blank characters still makes a
// text node.
bool IsWhiteSpaceOnly(const std::string& text)
{
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Builds the node tree from expat's events, as wxXmlDocument::Load does, but keeps each run
// of character data in one growing buffer (the toolkit appends every piece expat reports to
// the node's whole text so far, which costs the square of the text) and counts what it builds.
class TreeBuilder
{
public:
    // Expat's user data is this object, so the builder must outlive the XML_Parse call; in
    // ParseXml it does. Building starts with the document node as parent.
    TreeBuilder(XML_Parser parser, int flags, const XmlLimits& limits)
        : m_parser(parser), m_limits(limits),
          m_keepWhiteSpace((flags & wxXMLDOC_KEEP_WHITESPACE_NODES) != 0),
          m_document(std::make_unique<wxXmlNode>(wxXML_DOCUMENT_NODE, wxString())),
          m_parent(m_document.get())
    {
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &TreeBuilder::OnStartElement, &TreeBuilder::OnEndElement);
        XML_SetCharacterDataHandler(parser, &TreeBuilder::OnText);
        XML_SetCdataSectionHandler(parser, &TreeBuilder::OnStartCdata, &TreeBuilder::OnEndCdata);
        XML_SetCommentHandler(parser, &TreeBuilder::OnComment);
        XML_SetProcessingInstructionHandler(parser, &TreeBuilder::OnProcessingInstruction);
        XML_SetXmlDeclHandler(parser, &TreeBuilder::OnXmlDeclaration);
        XML_SetStartDoctypeDeclHandler(parser, &TreeBuilder::OnDoctype);
        XML_SetEntityDeclHandler(parser, &TreeBuilder::OnEntityDeclaration);
        XML_SetUnknownEncodingHandler(parser, &TreeBuilder::OnUnknownEncoding, nullptr);
    }

    // Loaded here only means no limit or entity rule has stopped the parse; a syntax error shows
    // in XML_Parse's result instead.
    XmlStatus Refusal() const { return m_refusal; }

    // Hands the finished tree to the document.
    void Finish(wxXmlDocument& document)
    {
        // Commits text still buffered, since it is only turned into a node when a later event
        // arrives.
        FlushText();
        // A document without an XML declaration gets version 1.0; its encoding stays UTF-8 unless
        // the declaration names another.
        document.SetVersion(m_version.empty() ? wxString("1.0") : m_version);
        document.SetFileEncoding(m_encoding);
        document.SetDoctype(m_doctype);
        document.SetDocumentNode(m_document.release());
    }

private:
    static TreeBuilder& Of(void* data) { return *static_cast<TreeBuilder*>(data); }

    // Expat's line number is narrowed to int, the type wxXmlNode stores.
    int Line() const { return static_cast<int>(XML_GetCurrentLineNumber(m_parser)); }

    // Stops the parser for good; the first reason is the one reported. Expat may still deliver
    // a call or two after the stop (the end of an empty element), which every handler ignores.
    void Refuse(XmlStatus reason)
    {
        // A later reason never overwrites the first. XML_FALSE means the parser cannot be resumed.
        if (m_refusal == XmlStatus::Loaded)
        {
            m_refusal = reason;
            XML_StopParser(m_parser, XML_FALSE);
        }
    }

    // Totals are cumulative over the whole parse. An element with three attributes adds 4, and
    // with maxNodes 200000 the call that takes the total to 200001 refuses. A false result can
    // also come from an earlier refusal of another kind.
    bool Count(std::size_t nodes)
    {
        m_nodes += nodes;
        if (m_nodes > m_limits.maxNodes)
            Refuse(XmlStatus::TooManyNodes);
        return m_refusal == XmlStatus::Loaded;
    }

    // Character data and attribute values share the maxBytes budget that also caps the file's
    // size.
    bool CountText(std::size_t bytes)
    {
        m_textBytes += bytes;
        if (m_textBytes > m_limits.maxBytes)
            Refuse(XmlStatus::TooLarge);
        return m_refusal == XmlStatus::Loaded;
    }

    // Inserting after the remembered last child puts each node at the end without walking its
    // siblings. A null last child means the parent has none yet, so the node becomes its first
    // child.
    void Append(wxXmlNode* node)
    {
        m_parent->InsertChildAfter(node, m_lastChild);
        m_lastChild = node;
    }

    // Turns the buffered run into one node. A run of white space alone is dropped unless it is
    // CDATA or the keep flag was given. The buffer is cleared in every case, including when the
    // node limit refuses the node.
    void FlushText()
    {
        if (!m_hasText)
            return;
        m_hasText = false;
        if (m_inCdata || m_keepWhiteSpace || !IsWhiteSpaceOnly(m_text))
        {
            if (Count(1))
            {
                // The node carries the line where its run began, not the line where the run ended.
                Append(new wxXmlNode(m_inCdata ? wxXML_CDATA_SECTION_NODE : wxXML_TEXT_NODE,
                                     m_inCdata ? "cdata" : "text",
                                     wxString::FromUTF8(m_text.data(), m_text.size()), m_textLine));
            }
        }
        m_text.clear();
    }

    static void XMLCALL OnStartElement(void* data, const XML_Char* name,
                                       const XML_Char** attributes)
    {
        TreeBuilder& self = Of(data);
        if (self.m_refusal != XmlStatus::Loaded)
            return;
        self.FlushText();
        // Depth rises before the check. With maxDepth 256, the 257th element nested inside the
        // others is refused.
        if (++self.m_depth > self.m_limits.maxDepth)
        {
            self.Refuse(XmlStatus::TooDeep);
            return;
        }
        // The chain is built here rather than with AddAttribute, which walks the whole list
        // for every attribute it adds.
        std::size_t count = 0;
        // The first pass only counts the attributes and sums their value lengths, so both limits
        // are checked before anything is allocated. For example, <a x="12" y="3"> adds 3 nodes and
        // 3 bytes.
        std::size_t valueBytes = 0;
        for (const XML_Char** attribute = attributes; *attribute; attribute += 2)
        {
            ++count;
            valueBytes += std::char_traits<XML_Char>::length(attribute[1]);
        }
        // Returning here leaves nothing allocated for this element.
        if (!self.Count(1 + count) || !self.CountText(valueBytes))
            return;
        // Attributes are linked in document order; the finished chain goes to the element's
        // constructor.
        wxXmlAttribute* first = nullptr;
        wxXmlAttribute* last = nullptr;
        for (const XML_Char** attribute = attributes; *attribute; attribute += 2)
        {
            auto* added = new wxXmlAttribute(FromExpat(attribute[0]), FromExpat(attribute[1]));
            if (last)
                last->SetNext(added);
            else
                first = added;
            last = added;
        }
        auto* element = new wxXmlNode(nullptr, wxXML_ELEMENT_NODE, FromExpat(name), wxString(),
                                      first, nullptr, self.Line());
        self.Append(element);
        // Descends: later nodes go into the new element, which starts with no children.
        self.m_parent = element;
        self.m_lastChild = nullptr;
    }

    static void XMLCALL OnEndElement(void* data, const XML_Char*)
    {
        TreeBuilder& self = Of(data);
        if (self.m_refusal != XmlStatus::Loaded)
            return;
        // Text before the end tag is committed while the closing element is still the parent.
        self.FlushText();
        --self.m_depth;
        // Climbs back to the parent. The closed element is now the parent's last child, so the
        // next sibling follows it. Start and end events pair up, so the climb never goes past the
        // document node.
        self.m_lastChild = self.m_parent;
        self.m_parent = self.m_parent->GetParent();
    }

    static void XMLCALL OnText(void* data, const XML_Char* text, int length)
    {
        TreeBuilder& self = Of(data);
        if (self.m_refusal != XmlStatus::Loaded)
            return;
        // Bytes are counted before they are buffered. Expat may split one run into several calls;
        // all of them append to the same buffer.
        if (!self.CountText(static_cast<std::size_t>(length)))
            return;
        if (!self.m_hasText)
        {
            self.m_hasText = true;
            // Only the first piece of a run sets the line.
            self.m_textLine = self.Line();
        }
        self.m_text.append(text, static_cast<std::size_t>(length));
    }

    static void XMLCALL OnStartCdata(void* data)
    {
        TreeBuilder& self = Of(data);
        if (self.m_refusal != XmlStatus::Loaded)
            return;
        // Preceding text is flushed first, so it never merges into the CDATA node.
        self.FlushText();
        self.m_inCdata = true;
        // An empty section still makes a node.
        self.m_hasText = true;
        self.m_textLine = self.Line();
    }

    static void XMLCALL OnEndCdata(void* data)
    {
        TreeBuilder& self = Of(data);
        if (self.m_refusal != XmlStatus::Loaded)
            return;
        self.m_hasText = true;
        // The flush happens before m_inCdata is cleared, so the run becomes a CDATA node and is
        // kept even if it is white space only.
        self.FlushText();
        self.m_inCdata = false;
    }

    static void XMLCALL OnComment(void* data, const XML_Char* text)
    {
        TreeBuilder& self = Of(data);
        if (self.m_refusal != XmlStatus::Loaded)
            return;
        self.FlushText();
        // Comments count toward maxNodes just as elements do.
        if (self.Count(1))
            self.Append(new wxXmlNode(wxXML_COMMENT_NODE, "comment", FromExpat(text), self.Line()));
    }

    static void XMLCALL OnProcessingInstruction(void* data, const XML_Char* target,
                                                const XML_Char* text)
    {
        TreeBuilder& self = Of(data);
        if (self.m_refusal != XmlStatus::Loaded)
            return;
        self.FlushText();
        if (self.Count(1))
            self.Append(
                new wxXmlNode(wxXML_PI_NODE, FromExpat(target), FromExpat(text), self.Line()));
    }

    static void XMLCALL OnXmlDeclaration(void* data, const XML_Char* version,
                                         const XML_Char* encoding, int)
    {
        TreeBuilder& self = Of(data);
        if (self.m_refusal != XmlStatus::Loaded)
            return;
        // A declaration without a version or encoding leaves the defaults in place.
        if (version)
            self.m_version = FromExpat(version);
        if (encoding)
            self.m_encoding = FromExpat(encoding);
    }

    static void XMLCALL OnDoctype(void* data, const XML_Char* name, const XML_Char* systemId,
                                  const XML_Char* publicId, int)
    {
        TreeBuilder& self = Of(data);
        if (self.m_refusal != XmlStatus::Loaded)
            return;
        // Missing identifiers become empty strings.
        self.m_doctype = wxXmlDoctype(FromExpat(name), systemId ? FromExpat(systemId) : wxString(),
                                      publicId ? FromExpat(publicId) : wxString());
    }

    static void XMLCALL OnEntityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int,
                                            const XML_Char*, const XML_Char*, const XML_Char*,
                                            const XML_Char*)
    {
        // Any entity declaration refuses the whole file, even after an earlier refusal; Refuse
        // still keeps the first reason.
        Of(data).Refuse(XmlStatus::DeclaresEntities);
    }

    // Single-byte encodings the toolkit knows (a file may declare windows-1252, say); expat
    // itself reads UTF-8, UTF-16, ISO-8859-1 and US-ASCII.
    static int XMLCALL OnUnknownEncoding(void*, const XML_Char* name, XML_Encoding* info)
    {
        // Keeps wxCSConv from logging about an encoding name it does not know.
        wxLogNull quiet;
        wxCSConv conversion(FromExpat(name));
        if (!conversion.IsOk())
            return XML_STATUS_ERROR;
        // Fills expat's 256-entry map. A byte that does not convert to exactly one wide character
        // gets -1, which expat treats as an invalid byte.
        for (int byte = 0; byte < 256; ++byte)
        {
            const char in = static_cast<char>(byte);
            wchar_t out[2] = {};
            info->map[byte] =
                conversion.ToWChar(out, 2, &in, 1) == 1 ? static_cast<int>(out[0]) : -1;
        }
        // Byte 0 always maps to code point 0.
        info->map[0] = 0;
        info->data = nullptr;
        // No converter is needed because every byte is mapped on its own.
        info->convert = nullptr;
        info->release = nullptr;
        return XML_STATUS_OK;
    }

    XML_Parser m_parser;
    // The referenced limits must outlive the builder; in ParseXml they are the caller's argument.
    const XmlLimits& m_limits;
    const bool m_keepWhiteSpace;
    // Owns the tree until Finish. After a refusal or parse error this pointer frees the partial
    // tree.
    std::unique_ptr<wxXmlNode> m_document;
    // Non-owning pointer to where the next node goes.
    wxXmlNode* m_parent;
    wxXmlNode* m_lastChild = nullptr;
    std::size_t m_depth = 0;
    std::size_t m_nodes = 0;
    std::size_t m_textBytes = 0;
    std::string m_text;
    bool m_hasText = false;
    bool m_inCdata = false;
    int m_textLine = -1;
    wxString m_version;
    wxString m_encoding = "UTF-8";
    wxXmlDoctype m_doctype;
    XmlStatus m_refusal = XmlStatus::Loaded;
};

struct ParserDeleter
{
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};
} // namespace

XmlStatus ParseXml(std::string_view bytes, wxXmlDocument& document, int flags,
                   const XmlLimits& limits)
{
    // The old tree is dropped before any check can fail.
    document.SetDocumentNode(nullptr);
    // XML_Parse takes an int length, so a larger maxBytes still cannot pass more than INT_MAX
    // bytes.
    if (bytes.size() > limits.maxBytes || bytes.size() > static_cast<std::size_t>(INT_MAX))
        return XmlStatus::TooLarge;

    // A null encoding lets the document's declaration or byte order mark decide.
    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(nullptr));
    if (!parser)
        return XmlStatus::Malformed;
    TreeBuilder builder(parser.get(), flags, limits);
    // One call with the final flag set parses everything.
    const XML_Status parsed =
        XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), XML_TRUE);
    // The refusal is checked first because a stopped parser also makes XML_Parse fail, and the
    // specific reason should win over Malformed.
    if (builder.Refusal() != XmlStatus::Loaded)
        return builder.Refusal();
    if (parsed != XML_STATUS_OK)
        return XmlStatus::Malformed;
    builder.Finish(document);
    return XmlStatus::Loaded;
}

XmlStatus LoadXmlFile(const wxString& path, wxXmlDocument& document, int flags,
                      const XmlLimits& limits)
{
    document.SetDocumentNode(nullptr);
    std::string bytes;
    // The read is capped at maxBytes, so an oversized file is refused without being loaded whole.
    if (const XmlStatus read = StatusOf(ReadRegularFile(path, limits.maxBytes, bytes));
        read != XmlStatus::Loaded)
        return read;
    return ParseXml(bytes, document, flags, limits);
}

// Returns a verb phrase for the status; with default limits, TooDeep gives "nests elements deeper
// than 256".
wxString DescribeXmlStatus(XmlStatus status, const XmlLimits& limits)
{
    switch (status)
    {
    case XmlStatus::Loaded:
        return "read";
    case XmlStatus::Unreadable:
        return "cannot be read";
    case XmlStatus::TooLarge:
        return wxString::Format("holds more than %zu bytes", limits.maxBytes);
    case XmlStatus::TooDeep:
        return wxString::Format("nests elements deeper than %zu", limits.maxDepth);
    case XmlStatus::TooManyNodes:
        return wxString::Format("holds more than %zu nodes", limits.maxNodes);
    case XmlStatus::DeclaresEntities:
        return "declares entities";
    case XmlStatus::Malformed:
        return "is not well-formed XML";
    }
    // Reached only by a value outside the enum.
    return "cannot be read";
}

bool SaveXmlFile(const wxXmlDocument& document, const wxString& path, int indentStep,
                 const XmlLimits& limits)
{
    wxMemoryOutputStream out;
    {
        // Keeps a serialization failure from reaching the log; it is reported as false.
        wxLogNull quiet;
        if (!document.Save(out, indentStep))
            return false;
    }
    // A file that would be refused when read back must not replace one that can be read.
    if (static_cast<std::size_t>(out.GetLength()) > limits.maxBytes)
        return false;
    // Copies the serialized document into a string of its exact length.
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return WriteFileAtomically(path, bytes);
}
