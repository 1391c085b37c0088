// The settings file: any bytes load without harm, and what loads saves and reads back the same.
#include "engine/Config.h"
#include "engine/UserMessages.h"
#include "engine/XmlFile.h"
#include "tests/fuzz/FuzzDriver.h"
#include "tests/fuzz/HostileInputs.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Installs itself as the user message port while it lives and restores the previous port when
// destroyed; any message box is recorded as a test failure, while logged errors are ignored.
// Copying is deleted so the previous port is restored only once.
class QuietPort : public IUserMessagePort
{
public:
    QuietPort() : m_previous(SetUserMessagePort(this)) {}
    ~QuietPort() override { SetUserMessagePort(m_previous); }
    QuietPort(const QuietPort&) = delete;
    QuietPort& operator=(const QuietPort&) = delete;
    int ShowMessage(const UserMessage& message) override
    {
        ADD_FAILURE() << "the settings store showed a box: " << message.text;
        // Answers the box with wxOK so the store can go on after the failure is recorded.
        return wxOK;
    }
    void LogError(const wxString&) override {}

private:
    IUserMessagePort* m_previous;
};

// A settings file as the store writes it, with the kinds of value the windows keep.
std::string WrittenSettings(const FuzzScratchDir& dir)
{
    const wxString path = qvtest::Wx(dir / "written.cfg");
    CConfig& config = *CConfig::Instance();
    // Load sets the path that the Save below writes to.
    config.Load(path);
    config.SetValue("G_Left", "120");
    config.SetValue("G_Width", "1024");
    config.SetValue("G_OutFolder", "/home/user/My Videos/out");
    config.SetValue("G_Profile", "Real Video/RealVideo 320x240 384K");
    config.SetValue("G_ColumnWidths", "200,80,80,120");
    config.SetValue("G_Empty", "");
    // Multi-byte letters together with & and < make the seed hold text that the writer has to
    // escape.
    config.SetValue("V_Name", wxString::FromUTF8("Gr\xC3\xBC\xC3\x9F"
                                                 "e & <more>"));
    EXPECT_EQ(config.Save(), 0);
    // The store is deleted after saving, as in each run below.
    delete CConfig::Instance();
    return qvtest::ReadBytes(dir / "written.cfg");
}

// Each input must load with 0. When the shared XML reader also accepts it, the store is saved to a
// second file and read back into a new instance, and every top-level element name must give the
// same value as before.
TEST(Fuzz, SettingsFile)
{
    const FuzzScratchDir dir("qv-fuzz-settings");
    // Held for the whole test, so a box raised by any input fails the test.
    const QuietPort port;
    FuzzTarget target;
    target.name = "settings";
    target.seeds = {
        WrittenSettings(dir),
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><settings><A>caf\xE9</A><B/></settings>",
        "<config><!-- note --><A><![CDATA[x<y]]>&amp;&#x1F3AC;</A><?pi x?><A>2</A></config>",
        "<config><a>" + hostile::LongText(20000) + "</a></config>",
        hostile::DeepNesting("config", 300),
        hostile::ManyElements("config", "G_Left", 2000),
        hostile::EntityExpansion("config"),
    };
    target.tokens = {"<config>",
                     "</config>",
                     "<G_Left>",
                     "</G_Left>",
                     "<a>",
                     "</a>",
                     "<b/>",
                     "<![CDATA[",
                     "]]>",
                     "<!--",
                     "-->",
                     "<?xml version=\"1.0\"?>",
                     "encoding=\"windows-1252\"",
                     "&amp;",
                     "&#13;",
                     "&#x1F3AC;",
                     "&#0;",
                     "&e;",
                     "<!DOCTYPE config [<!ENTITY e \"x\">]>",
                     "\xEF\xBB\xBF",
                     "\xC3\xA9",
                     "\xF0\x9F\x8E\xAC",
                     "\xED\xA0\x80"};

    const wxString path = qvtest::Wx(dir / "Quorvex.cfg");
    const wxString saved = qvtest::Wx(dir / "saved.cfg");
    target.run = [&](const std::string& input)
    {
        qvtest::WriteBytes(dir / "Quorvex.cfg", input);
        CConfig& config = *CConfig::Instance();
        // Load must answer 0 for any bytes, including ones that are not XML.
        EXPECT_EQ(config.Load(path), 0);

        // The names in the file, as the shared reader sees them.
        wxXmlDocument document;
        const bool loaded =
            ParseXml(input, document, wxXMLDOC_KEEP_WHITESPACE_NODES) == XmlStatus::Loaded;
        std::vector<std::pair<wxString, wxString>> values;
        if (loaded)
        {
            // Only direct children of the root are collected, each paired with the value the store
            // reports for that name; names repeated in the input, as in the ManyElements seed,
            // give repeated pairs that all expect that one value.
            for (const wxXmlNode* node = document.GetRoot()->GetChildren(); node;
                 node = node->GetNext())
                if (node->GetType() == wxXML_ELEMENT_NODE)
                    values.emplace_back(node->GetName(), config.GetValue(node->GetName()));
        }

        // Inputs the shared reader refuses get no round-trip check and count as not accepted.
        if (!loaded)
        {
            delete CConfig::Instance();
            return false;
        }
        // Whatever was read is written so that the next start reads the same. Loading a missing
        // file keeps the values and only moves the store to the new path.
        std::filesystem::remove(dir / "saved.cfg");
        EXPECT_EQ(config.Load(saved), -1);
        EXPECT_EQ(config.Save(), 0);
        delete CConfig::Instance();
        CConfig& reread = *CConfig::Instance();
        EXPECT_EQ(reread.Load(saved), 0);
        for (const auto& [name, value] : values)
            EXPECT_EQ(reread.GetValue(name), value) << name;
        delete CConfig::Instance();
        return true;
    };
    const FuzzReport report = RunFuzzTarget(target, FuzzBudgetFromEnvironment());
    EXPECT_GT(report.accepted, 0u);
}
} // namespace
