// The bounded XML reader: ordinary files read exactly as the toolkit's own loader reads them,
// hostile ones refused within bounds, and texts of any length read whole.
#include "engine/XmlFile.h"
#include "tests/fuzz/HostileInputs.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/log.h>
#include <wx/mstream.h>

namespace fs = std::filesystem;
using qvtest::ReadBytes;
using qvtest::WriteBytes;
using qvtest::Wx;

namespace
{
// One line per node: its depth, type, name, line, content and attributes.
void Render(const wxXmlNode* node, int depth, bool lines, std::string& out)
{
    for (; node; node = node->GetNext())
    {
        out += std::string(depth * 2, ' ') + std::to_string(node->GetType()) + " <" +
               node->GetName().utf8_string() + ">";
        // Passing false leaves out the line numbers, for comparisons where one side has been
        // re-indented by saving.
        if (lines)
            out += " @" + std::to_string(node->GetLineNumber());
        out += " [" + node->GetContent().utf8_string() + "]";
        // Attributes are listed in their stored order, so a reader that reorders them renders a
        // different string (the "attributes in order" case).
        for (const wxXmlAttribute* a = node->GetAttributes(); a; a = a->GetNext())
            out += " " + a->GetName().utf8_string() + "=\"" + a->GetValue().utf8_string() + "\"";
        out += "\n";
        Render(node->GetChildren(), depth + 1, lines, out);
    }
}

// The header line covers the version, file encoding and doctype root and system id, so a
// difference in the prolog shows even when the node trees match.
std::string Render(const wxXmlDocument& document, bool lines = true)
{
    std::string out = "version " + document.GetVersion().utf8_string() + ", encoding " +
                      document.GetFileEncoding().utf8_string() + ", doctype " +
                      document.GetDoctype().GetRootName().utf8_string() + " " +
                      document.GetDoctype().GetSystemId().utf8_string() + "\n";
    // Rendering starts at the document node rather than the root, so comments and processing
    // instructions before or after the root element are compared too.
    Render(document.GetDocumentNode(), 0, lines, out);
    return out;
}

std::string ReadWithToolkit(const std::string& bytes, int flags)
{
    // Silences the toolkit's log messages for this scope; a failed load is still reported through
    // the return value.
    wxLogNull quiet;
    wxMemoryInputStream in(bytes.data(), bytes.size());
    wxXmlDocument document;
    // Every failure gives the same "not loaded" string, so a refusal's reason is never compared
    // here.
    if (!document.Load(in, "UTF-8", flags))
        return "not loaded";
    return Render(document);
}

std::string ReadWithBounds(const std::string& bytes, int flags)
{
    wxXmlDocument document;
    // Any status other than Loaded counts as "not loaded", matching the toolkit-side rendering.
    if (ParseXml(bytes, document, flags) != XmlStatus::Loaded)
        return "not loaded";
    return Render(document);
}

// Correct only for ASCII input: each byte is followed by a zero byte after the FF FE byte order
// mark, so "r" becomes FF FE 72 00.
std::string Utf16LittleEndian(const std::string& ascii)
{
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii)
    {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// Each case is read by the toolkit and by ParseXml under two flag sets, and the two renderings
// must be identical, line numbers included.
TEST(XmlFileTest, ReadsOrdinaryFilesAsTheToolkitDoes)
{
    const struct
    {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"plug-in description",
         ReadBytes(QV_SOURCE_DIR "/resources/plugins/RealMedia/plugin.config")},
        {"settings", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config version=\"1.0\">\n"
                     " <G_Left>10</G_Left>\n <G_Empty></G_Empty>\n <G_Path>/a b/c</G_Path>\n"
                     "</config>\n"},
        {"comments and instructions around the root",
         "<?xml version=\"1.0\"?><!-- before --><?pi data?><r><!-- in -->t<?p q?>u</r>"
         "<!-- after -->"},
        {"character data sections", "<r><![CDATA[<raw> & ]]>tail<![CDATA[]]><b/></r>"},
        {"references", "<r a=\"1 &amp; &lt;2&gt;\" b='&#x41;&quot;'>&quot;x&apos; &#233; "
                       "&#x1F3AC;&lt;</r>"},
        {"attributes in order", "<r z=\"1\" a=\"2\" m=\"3\" b=\"\"><e k=\"v\"/></r>"},
        {"lines", "<r>\n<a>one</a>\n<b>two\nthree</b>\n</r>\n"},
        {"Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xE9</r>"},
        {"declared single-byte encoding",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r a=\"\x80\">\x80\x93</r>"},
        {"UTF-16 with byte order mark",
         Utf16LittleEndian("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>t</r>")},
        {"document type", "<!DOCTYPE r SYSTEM \"r.dtd\"><r/>"},
        {"no declaration", "<r/>"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // An empty case would make both readers fail alike and test nothing, for example if the
        // plug-in file read back empty.
        ASSERT_FALSE(c.bytes.empty());
        // White space handling is where the readers are most likely to differ, so each case runs
        // both with and without kept white-space nodes.
        for (const int flags : {int(wxXMLDOC_NONE), int(wxXMLDOC_KEEP_WHITESPACE_NODES)})
        {
            const std::string expected = ReadWithToolkit(c.bytes, flags);
            // Requiring the toolkit to accept each case keeps a case that both readers refuse from
            // passing vacuously.
            ASSERT_NE(expected, "not loaded");
            EXPECT_EQ(ReadWithBounds(c.bytes, flags), expected) << "flags " << flags;
        }
    }
}

// The toolkit decides on a text's first line alone whether it is only white space; the whole
// text decides here, so a value that begins with a line break keeps it.
TEST(XmlFileTest, WhiteSpaceOnlyTextsAreDroppedWhole)
{
    wxXmlDocument document;
    // The root's first text "\n  x" starts with a line break but holds an x, so it stays whole;
    // a's "\n \n" and b's single space are white space only and are dropped.
    ASSERT_EQ(ParseXml("<r>\n  x<a>\n \n</a><b> </b></r>", document), XmlStatus::Loaded);
    const wxXmlNode* root = document.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetNodeContent(), "\n  x");
    // The root's children are the text and then a, so the text's next sibling is a.
    const wxXmlNode* a = root->GetChildren()->GetNext();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetChildren(), nullptr);
    // a's next sibling is b, whose lone space is also gone under the default flags.
    EXPECT_EQ(a->GetNext()->GetChildren(), nullptr);

    // With white-space nodes kept, b's space survives; the same document is parsed into again, and
    // the root's first child is now b.
    ASSERT_EQ(ParseXml("<r><b> </b></r>", document, wxXMLDOC_KEEP_WHITESPACE_NODES),
              XmlStatus::Loaded);
    EXPECT_EQ(document.GetRoot()->GetChildren()->GetNodeContent(), " ");
}

struct LimitCase
{
    const char* label;
    std::string bytes;
    XmlLimits limits;
    XmlStatus expected;
};

// Starts from a default XmlLimits and overrides only the byte, depth and node bounds.
XmlLimits Limits(std::size_t bytes, std::size_t depth, std::size_t nodes)
{
    XmlLimits limits;
    limits.maxBytes = bytes;
    limits.maxDepth = depth;
    limits.maxNodes = nodes;
    return limits;
}

// Distinct names a0, a1, ... avoid duplicate attributes, which would be malformed instead; a count
// of 2 gives "a0=\"\" a1=\"\" ".
std::string FloodOfAttributes(int count)
{
    std::string attributes;
    for (int i = 0; i < count; ++i)
        attributes += "a" + std::to_string(i) + "=\"\" ";
    return attributes;
}

// Nodes are counted across elements, attributes, texts and comments: "<r a=\"1\">x<b/></r>" is r,
// a, x and b, four nodes, and any fifth (attribute c, text y, or the comment d after the root)
// gives TooManyNodes.
TEST(XmlFileTest, LimitsHoldUpToTheirValue)
{
    // Big enough that only the entity declarations decide the result.
    const XmlLimits roomy = Limits(1000, 100, 100);
    // Depth counts open elements: r, a, b and c make 4 and load at a limit of 4, while d makes 5;
    // the unclosed case shows depth is refused before the missing end tags matter.
    // "<r>0123456789</r>" is 3 + 10 + 4 = 17 bytes and loads at 17, and one more digit is 18 and
    // too large. Entity declarations of either kind are refused even with room to spare.
    const LimitCase cases[] = {
        {"depth at the limit", "<r><a><b><c/></b></a></r>", Limits(1000, 4, 100),
         XmlStatus::Loaded},
        {"depth over the limit", "<r><a><b><c><d/></c></b></a></r>", Limits(1000, 4, 100),
         XmlStatus::TooDeep},
        {"unclosed depth over the limit", "<r><a><b><c><d>", Limits(1000, 4, 100),
         XmlStatus::TooDeep},
        {"nodes at the limit", "<r a=\"1\">x<b/></r>", Limits(1000, 100, 4), XmlStatus::Loaded},
        {"attribute over the limit", "<r a=\"1\" c=\"2\">x<b/></r>", Limits(1000, 100, 4),
         XmlStatus::TooManyNodes},
        {"text over the limit", "<r a=\"1\">x<b/>y</r>", Limits(1000, 100, 4),
         XmlStatus::TooManyNodes},
        {"comment over the limit", "<r a=\"1\"><!--c--><b/></r><!--d-->", Limits(1000, 100, 4),
         XmlStatus::TooManyNodes},
        {"size at the limit", "<r>0123456789</r>", Limits(17, 100, 100), XmlStatus::Loaded},
        {"size over the limit", "<r>0123456789A</r>", Limits(17, 100, 100), XmlStatus::TooLarge},
        {"general entity", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", roomy,
         XmlStatus::DeclaresEntities},
        {"parameter entity", "<!DOCTYPE r [<!ENTITY % p \"x\">]><r/>", roomy,
         XmlStatus::DeclaresEntities},
        {"entity expansion", hostile::EntityExpansion("r"), XmlLimits(),
         XmlStatus::DeclaresEntities},
        {"nesting that would exhaust the stack", hostile::DeepNesting("r", 200000), XmlLimits(),
         XmlStatus::TooDeep},
        {"same, never closed", hostile::DeepNesting("r", 200000, true), XmlLimits(),
         XmlStatus::TooDeep},
        {"flood of elements", hostile::ManyElements("r", "a", 300000), XmlLimits(),
         XmlStatus::TooManyNodes},
        {"flood of attributes", "<r " + FloodOfAttributes(250000) + "/>", XmlLimits(),
         XmlStatus::TooManyNodes},
        {"larger than any real file", "<r>" + std::string((9 << 20), 'x') + "</r>", XmlLimits(),
         XmlStatus::TooLarge},
    };
    for (const LimitCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        wxXmlDocument document;
        // The limits are passed explicitly, so the hostile rows run against the default
        // XmlLimits().
        EXPECT_EQ(ParseXml(c.bytes, document, wxXMLDOC_NONE, c.limits), c.expected);
        // A refused file leaves nothing half read.
        EXPECT_EQ(document.GetRoot() != nullptr, c.expected == XmlStatus::Loaded);
    }
}

TEST(XmlFileTest, MalformedBytesAreRefused)
{
    // Dropping its last five bytes "></r>" leaves "...t</a"; appending a zero byte after it gives
    // a complete document followed by a NUL.
    const std::string good = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><a k=\"v\">t</a></r>";
    const struct
    {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"truncated", good.substr(0, good.size() - 5)},
        {"random bytes", hostile::RandomBytes(7, 4096)},
        {"NUL in text", "<r>a" + std::string(1, '\0') + "b</r>"},
        {"NUL after the root", good + std::string(1, '\0')},
        {"invalid UTF-8 in text", "<r>\xC3\x28</r>"},
        {"invalid UTF-8 in a name", "<r\xFF/>"},
        {"overlong UTF-8", "<r>\xC0\xAF</r>"},
        {"encoded surrogate", "<r>\xED\xA0\x80</r>"},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"x-no-such\"?><r/>"},
        {"mismatched tags", "<r><a></b></r>"},
        {"two roots", "<r/><s/>"},
        {"undeclared entity", "<r>&nope;</r>"},
        {"character reference to NUL", "<r>&#0;</r>"},
    };
    // Every case is far below the default bounds, so the status must be Malformed and not a limit
    // refusal, and no root may be left behind.
    for (const auto& c : cases)
    {
        wxXmlDocument document;
        EXPECT_EQ(ParseXml(c.bytes, document), XmlStatus::Malformed) << c.label;
        EXPECT_EQ(document.GetRoot(), nullptr) << c.label;
    }
}

TEST(XmlFileTest, LongTextsAndAttributesAreReadWhole)
{
    // A 6 MiB text loads under the default limits while the 9 MiB case above is too large, so the
    // default byte bound lies between the two sizes.
    const std::string text = hostile::LongText(6 << 20);
    wxXmlDocument document;
    ASSERT_EQ(ParseXml("<r>" + text + "</r>", document), XmlStatus::Loaded);
    ASSERT_NE(document.GetRoot(), nullptr);
    ASSERT_NE(document.GetRoot()->GetChildren(), nullptr);
    // A reader that delivered character data in pieces would leave several sibling text nodes
    // here.
    EXPECT_EQ(document.GetRoot()->GetChildren()->GetNext(), nullptr) << "one text node";
    EXPECT_EQ(document.GetRoot()->GetNodeContent(), wxString::FromUTF8(text));

    // The value is all 'v', so its length in characters equals its size in bytes and the
    // comparison below is exact.
    const std::string value(3 << 20, 'v');
    ASSERT_EQ(ParseXml("<r a=\"" + value + "\"/>", document), XmlStatus::Loaded);
    EXPECT_EQ(document.GetRoot()->GetAttribute("a").length(), value.size());
}

class XmlFileOnDiskTest : public testing::Test
{
protected:
    // Folder the on-disk tests create their files in; Path() is the folder itself.
    qvtest::TempDir m_dir{"qv-xml"};
};

TEST_F(XmlFileOnDiskTest, LoadsFilesWithinTheBound)
{
    wxXmlDocument document;
    // A missing file and a folder both give Unreadable, not Malformed.
    EXPECT_EQ(LoadXmlFile(Wx(m_dir / "absent.xml"), document), XmlStatus::Unreadable);
    EXPECT_EQ(LoadXmlFile(Wx(m_dir.Path()), document), XmlStatus::Unreadable) << "a folder";

    WriteBytes(m_dir / "good.xml", "<r><a>1</a></r>");
    ASSERT_EQ(LoadXmlFile(Wx(m_dir / "good.xml"), document), XmlStatus::Loaded);
    // The root's only child is element a, so the root has no text of its own; the "1" belongs to
    // a.
    EXPECT_EQ(document.GetRoot()->GetNodeContent(), "");
    EXPECT_EQ(document.GetRoot()->GetChildren()->GetNodeContent(), "1");

    // Refused from its size alone: the file is sparse, nothing is read.
    const fs::path large = m_dir / "large.xml";
    WriteBytes(large, "<r>");
    // Extends the three written bytes to 1 GiB (1 << 30); TooLarge rather than Malformed shows the
    // size is judged before any content.
    fs::resize_file(large, std::uintmax_t{1} << 30);
    EXPECT_EQ(LoadXmlFile(Wx(large), document), XmlStatus::TooLarge);
    EXPECT_EQ(document.GetRoot(), nullptr);
}

TEST_F(XmlFileOnDiskTest, OnlyRegularFilesAreRead)
{
    // A device that never ends and a pipe that no one writes to would hang a reader.
    wxXmlDocument document;
    // A character device, not a regular file, though it exists and can be opened.
    EXPECT_EQ(LoadXmlFile("/dev/zero", document), XmlStatus::Unreadable);
    // The pipe takes the plug-in description's name, so it cannot be told apart by its name.
    const fs::path pipe = m_dir / "plugin.config";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(LoadXmlFile(Wx(pipe), document), XmlStatus::Unreadable);
}

TEST_F(XmlFileOnDiskTest, SavedDocumentReadsBackTheSame)
{
    // The comment and the escaped ampersand in an attribute must both survive a save and a reload.
    const std::string original = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<plugin><!-- kept --><name>N</name><encoder><categories>"
                                 "<category name=\"C &amp; D\" path=\"p\"><profile name=\"P\" "
                                 "file=\"f.profile\"/></category></categories></encoder></plugin>";
    wxXmlDocument document;
    ASSERT_EQ(ParseXml(original, document), XmlStatus::Loaded);
    const fs::path file = m_dir / "plugin.config";
    ASSERT_TRUE(SaveXmlFile(document, Wx(file)));

    wxXmlDocument reread;
    ASSERT_EQ(LoadXmlFile(Wx(file), reread), XmlStatus::Loaded);
    // Saving indents, so the comparison leaves out line numbers (white space only text is
    // dropped on both sides).
    EXPECT_EQ(Render(reread, false), Render(document, false));
    // The raw bytes must hold the ampersand escaped as &amp;, not just read back equal.
    EXPECT_NE(ReadBytes(file).find("name=\"C &amp; D\""), std::string::npos);
}

// A save whose output would exceed the limits is refused and leaves the existing file as it was.
TEST_F(XmlFileOnDiskTest, DocumentTooLargeToReadBackIsNotWritten)
{
    const fs::path file = m_dir / "Quorvex.cfg";
    WriteBytes(file, "<config/>");
    wxXmlDocument document;
    // The nodes are created with new and handed over: AddChild makes root own value, and SetRoot
    // makes the document own root, so value stays usable for the second save.
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "config");
    auto* value = new wxXmlNode(wxXML_TEXT_NODE, "", wxString('x', 100));
    root->AddChild(value);
    document.SetRoot(root);
    // The declaration and the tags take 56 bytes.
    const XmlLimits limits = Limits(156, 256, 100);
    EXPECT_FALSE(SaveXmlFile(document, Wx(file), 1, limits));
    // The refused save must not have touched the previous contents.
    EXPECT_EQ(ReadBytes(file), "<config/>");

    value->SetContent(wxString('x', 99));
    ASSERT_TRUE(SaveXmlFile(document, Wx(file), 1, limits));
    const std::string written = ReadBytes(file);
    EXPECT_EQ(written.size(), 156u) << written;
    wxXmlDocument reread;
    // Reading back under the same limits proves a file written at the bound can still be loaded.
    EXPECT_EQ(LoadXmlFile(Wx(file), reread, wxXMLDOC_NONE, limits), XmlStatus::Loaded);
}
} // namespace
