// The two help books as the programs open them: each is a ZIP whose project opens with
// wxHtmlHelpController at "Overview/Overview.htm", whose contents and index name pages of the
// book, whose pages link only to pages, anchors and pictures of the book, and whose text is
// UTF-8 that the viewer decodes as written. The overview is shown in the help window under X.
//
// The programs must open the books the way SetUp does: on Debian the system's MIME table types
// ".htm" as application/xhtml+xml, which wxHtmlWindow shows as plain text, so the file system's
// built-in table (which types it text/html) is switched on first.

#include "mainwindow/shared/HelpBook.h"
#include "tests/support/WxTest.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpdata.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/sysopt.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

namespace
{
// Both the project's default topic and the page the controller and the window open must equal this
// member name exactly, with no leading "./" or anchor.
const std::string kOverview = "Overview/Overview.htm";

// One edition's book: name becomes the test-name suffix and the screenshot's file name, path is
// the archive that is read and opened, and title is what the project, the controller's book record
// and the window's page title must all show.
struct BookCase
{
    const char* name;
    const char* path;
    const char* title;
    // Pages only this edition's book has, and pages of the other edition it must not have.
    std::vector<std::string> ownPages;
    std::vector<std::string> foreignPages;
    // A text of the edition's overview page as the help window shows it.
    std::string overviewText;
};

// gtest calls this to print the parameter in failure messages, so a failing case reads "full" or
// "express" rather than a dump of the struct's bytes.
void PrintTo(const BookCase& book, std::ostream* out)
{
    *out << book.name;
}

// Members of the archive in their stored order, name (with '/') to bytes.
struct Archive
{
    // The map below sorts by name, so the stored order is kept here as well; the test that wants
    // the project as the first member relies on it.
    std::vector<std::string> order;
    std::map<std::string, std::string> members;

    // Exact, case-sensitive member names with '/' separators.
    bool Has(const std::string& name) const { return members.count(name) != 0; }
};

// A file that cannot be opened yields an empty archive rather than an error; SetUp turns that into
// a failed assertion.
Archive ReadArchive(const std::string& path)
{
    Archive archive;
    wxFFileInputStream file(wxString::FromUTF8(path));
    if (!file.IsOk())
        return archive;
    wxZipInputStream zip(file);
    std::unique_ptr<wxZipEntry> entry;
    // The comma expression hands each new entry to the unique_ptr, which deletes the previous one,
    // and the loop ends when GetNextEntry returns null at the end of the central listing.
    while (entry.reset(zip.GetNextEntry()), entry)
    {
        if (entry->IsDir())
            continue;
        // wxPATH_UNIX gives '/' on every platform, matching the names the help files use in their
        // links.
        const std::string name = entry->GetName(wxPATH_UNIX).utf8_string();
        std::string bytes;
        char buffer[4096];
        // Read on the zip stream only yields the current entry's data, so LastRead drops to zero
        // at that entry's end, not the archive's.
        while (zip.Read(buffer, sizeof buffer).LastRead() > 0)
            bytes.append(buffer, zip.LastRead());
        archive.order.push_back(name);
        // A name stored twice appears twice in order, but the map keeps only the later bytes.
        archive.members[name] = bytes;
    }
    return archive;
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    // Checking the sizes first keeps the unsigned subtraction from wrapping when the tail is
    // longer than the text.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool IsText(const std::string& name)
{
    // Pages plus the project, contents and index files: the members whose encoding and leftover
    // markup are checked.
    for (const char* suffix : {".htm", ".hhp", ".hhc", ".hhk"})
        if (EndsWith(name, suffix))
            return true;
    return false;
}

bool IsPage(const std::string& name)
{
    // Only ".htm"; a ".html" member would count neither as a page nor as text.
    return EndsWith(name, ".htm");
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. Answers the offset of
// the first bad byte, or npos.
size_t FirstInvalidUtf8(const std::string& text)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n)
    {
        const unsigned char c = s[i];
        size_t len = 0;
        unsigned long code = 0;
        unsigned long least = 0;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        // The lead byte fixes the length and gives its payload bits, and least is the smallest
        // code point that length may carry. For example, C0 AF decodes to 0x2F, below 0x80, so it
        // is rejected as overlong.
        if ((c & 0xE0) == 0xC0)
            len = 2, code = c & 0x1F, least = 0x80;
        else if ((c & 0xF0) == 0xE0)
            len = 3, code = c & 0x0F, least = 0x800;
        else if ((c & 0xF8) == 0xF0)
            len = 4, code = c & 0x07, least = 0x10000;
        else
            return i;
        // A sequence cut off by the end of the text is reported at its lead byte.
        if (i + len > n)
            return i;
        for (size_t k = 1; k < len; ++k)
        {
            if ((s[i + k] & 0xC0) != 0x80)
                return i;
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        // For example, ED A0 80 decodes to 0xD800 and is refused as a surrogate; leads F5 to F7
        // pass the mask but give values above 0x10FFFF.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return i;
        i += len;
    }
    return std::string::npos;
}

// "Overview/Overview.htm" gives "Overview"; a member at the root gives an empty folder.
std::string Dirname(const std::string& member)
{
    const size_t slash = member.rfind('/');
    return slash == std::string::npos ? std::string() : member.substr(0, slash);
}

// A relative reference from a page's folder as an archive member name; empty when it leaves
// the archive.
std::string ResolveInBook(const std::string& folder, const std::string& reference)
{
    std::vector<std::string> parts;
    // An empty folder means the page sits at the root, so the reference is used alone.
    std::string joined = folder.empty() ? reference : folder + "/" + reference;
    size_t start = 0;
    // Using <= lets the last segment, which has no slash after it, be read; empty segments from
    // doubled, leading or trailing slashes are skipped, so a leading '/' resolves from the
    // archive's root.
    while (start <= joined.size())
    {
        size_t end = joined.find('/', start);
        if (end == std::string::npos)
            end = joined.size();
        const std::string part = joined.substr(start, end - start);
        if (part == "..")
        {
            // For example, "../../x.htm" from folder "Panes" pops "Panes", then meets ".." with
            // nothing left and returns empty.
            if (parts.empty())
                return std::string();
            parts.pop_back();
        }
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    // For example, folder "Panes" and "../Images/a.png" give parts Images and a.png, joined as
    // "Images/a.png".
    std::string result;
    for (const std::string& part : parts)
        result += (result.empty() ? "" : "/") + part;
    return result;
}

// Group 0 is the whole match; every non-overlapping match is collected in text order.
std::vector<std::string> Matches(const std::string& text, const std::regex& pattern, int group)
{
    std::vector<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        found.push_back((*it)[group].str());
    return found;
}

std::set<std::string> AnchorsOf(const std::string& page)
{
    // Only double-quoted name attributes of <a> elements count as anchors; id attributes are not
    // collected.
    static const std::regex anchor(R"re(<a\s[^>]*\bname\s*=\s*"([^"]*)")re", std::regex::icase);
    const std::vector<std::string> names = Matches(page, anchor, 1);
    return {names.begin(), names.end()};
}

// (Name, Local) of every entry of a contents or index file, in the file's order.
std::vector<std::pair<std::string, std::string>> SitemapEntries(const std::string& text)
{
    // The lazy body keeps each OBJECT separate, so one entry per sitemap object, and the type must
    // be written with double quotes as shown.
    static const std::regex object(R"re(<OBJECT\s+type="text/sitemap">([\s\S]*?)</OBJECT>)re",
                                   std::regex::icase);
    static const std::regex name(R"re(<param\s+name="Name"\s+value="([^"]*)")re",
                                 std::regex::icase);
    static const std::regex local(R"re(<param\s+name="Local"\s+value="([^"]*)")re",
                                  std::regex::icase);
    std::vector<std::pair<std::string, std::string>> entries;
    for (const std::string& body : Matches(text, object, 1))
    {
        const std::vector<std::string> names = Matches(body, name, 1);
        const std::vector<std::string> locals = Matches(body, local, 1);
        // Only the first Name and first Local of an object are used; a missing one becomes an
        // empty string, which the contents check reports as broken.
        entries.emplace_back(names.empty() ? std::string() : names.front(),
                             locals.empty() ? std::string() : locals.front());
    }
    return entries;
}

// Lines of "key=value" are split at the first '='; section headers and lines without '=' are
// ignored, keys are not trimmed, and a repeated key keeps its last value.
std::map<std::string, std::string> ProjectOptions(const std::string& text)
{
    std::map<std::string, std::string> options;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // Strips the CR of CRLF line ends so values compare equal to the expected strings.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            options[line.substr(0, eq)] = line.substr(eq + 1);
        start = end + 1;
    }
    return options;
}

// Collects what wx logs as an error or a warning while it lives, and passes everything on.
class LoggedProblems : public wxLog
{
public:
    // The constructor makes this object the active target and keeps the old one, and the
    // destructor puts it back, so instances must be destroyed in the reverse order of their
    // creation.
    LoggedProblems() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~LoggedProblems() override { wxLog::SetActiveTarget(m_previous); }

    const std::vector<std::string>& Problems() const { return m_problems; }

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override
    {
        // wx levels count upward from fatal error, so this catches fatal errors, errors and
        // warnings, but not messages or debug output.
        if (level <= wxLOG_Warning)
            m_problems.push_back(text.utf8_string());
        // Forwarding keeps the messages visible in the usual place while they are being collected.
        if (m_previous)
            m_previous->LogTextAtLevel(level, text);
    }

private:
    wxLog* m_previous;
    std::vector<std::string> m_problems;
};

// Each line starts on a new indented line, so the result can follow a failure message directly.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += "\n  " + line;
    return out;
}

class HelpBookTest : public testing::TestWithParam<BookCase>
{
protected:
    void SetUp() override
    {
        // Set before the archive is read or any controller is made, so every file-system lookup in
        // the test already sees it.
        wxSystemOptions::SetOption("filesys.no-mimetypesmanager", 1);
        m_archive = ReadArchive(GetParam().path);
        // ASSERT in SetUp ends the test before its body runs, so the tests never work on an empty
        // book.
        ASSERT_FALSE(m_archive.order.empty()) << "no help book at " << GetParam().path;
    }

    // Parsed once per test from the raw archive, independent of what wx makes of it.
    const Archive& Book() const { return m_archive; }

    // The book opened in a help controller, checked to have loaded without a logged problem.
    std::unique_ptr<wxHtmlHelpController> OpenController()
    {
        // Only AddBook runs under the problem collector; messages from displaying pages are
        // checked by the tests that show them.
        std::unique_ptr<wxHtmlHelpController> controller = MakeHelpController();
        LoggedProblems log;
        // AddBook's second argument turns off the wait message.
        EXPECT_TRUE(controller->AddBook(wxFileName(wxString::FromUTF8(GetParam().path)), false));
        // EXPECT rather than ASSERT, so the caller still gets the controller and its own checks
        // run after a logged problem.
        EXPECT_TRUE(log.Problems().empty()) << "opening the book logged:" << Joined(log.Problems());
        return controller;
    }

private:
    Archive m_archive;
};

TEST_P(HelpBookTest, ProjectAtTheRootNamesOverviewContentsIndexTitleAndCharset)
{
    // The project must be the first stored member and sit at the root, not merely exist somewhere
    // in the archive.
    const std::string& project = Book().order.front();
    ASSERT_TRUE(EndsWith(project, ".hhp")) << "the first member is " << project;
    EXPECT_EQ(project.find('/'), std::string::npos) << project;

    const auto options = ProjectOptions(Book().members.at(project));
    ASSERT_TRUE(options.count("Default topic"));
    EXPECT_EQ(options.at("Default topic"), kOverview);
    // A missing Title or Charset compares as an empty string, so the failure shows the mismatch
    // instead of at() throwing.
    EXPECT_EQ(options.count("Title") ? options.at("Title") : "", GetParam().title);
    EXPECT_EQ(options.count("Charset") ? options.at("Charset") : "", "UTF-8");
    // Asserted before at() is called on these keys below, which would otherwise throw.
    ASSERT_TRUE(options.count("Contents file") && options.count("Index file"));
    EXPECT_TRUE(Book().Has(options.at("Contents file"))) << options.at("Contents file");
    EXPECT_TRUE(Book().Has(options.at("Index file"))) << options.at("Index file");
    EXPECT_TRUE(Book().Has(kOverview));
}

TEST_P(HelpBookTest, HelpControllerOpensTheBookAtTheOverview)
{
    auto controller = OpenController();
    wxHtmlHelpData* data = controller->GetHelpData();
    ASSERT_EQ(data->GetBookRecArray().size(), 1u);
    const wxHtmlBookRecord& book = data->GetBookRecArray()[0];
    EXPECT_EQ(book.GetTitle().utf8_string(), GetParam().title);
    EXPECT_EQ(book.GetStart().utf8_string(), kOverview);

    // The controller answers a full file-system location, so only its "#zip:" tail can be
    // compared.
    const std::string found = data->FindPageByName(wxString::FromUTF8(kOverview)).utf8_string();
    EXPECT_TRUE(EndsWith(found, "#zip:" + kOverview)) << "found '" << found << "'";
    // More than ten entries shows the sitemap files were parsed, not just that the book record was
    // accepted.
    EXPECT_GT(data->GetContentsArray().size(), 10u);
    EXPECT_GT(data->GetIndexArray().size(), 10u);
}

TEST_P(HelpBookTest, EveryContentsAndIndexEntryIsAPageOrAnchorOfTheBook)
{
    auto controller = OpenController();
    wxHtmlHelpData* data = controller->GetHelpData();
    std::vector<std::string> broken;
    auto check = [&](const wxHtmlHelpDataItems& items, const char* where)
    {
        for (size_t i = 0; i < items.size(); ++i)
        {
            const std::string name = items[i].name.utf8_string();
            const std::string page = items[i].page.utf8_string();
            const size_t hash = page.find('#');
            // With no '#', find gives npos and substr takes the whole page; a page that starts
            // with '#' leaves an empty member and is reported.
            const std::string member = page.substr(0, hash);
            if (name.empty() || member.empty() || !Book().Has(member))
            {
                broken.push_back(std::string(where) + " '" + name + "' -> '" + page + "'");
                continue;
            }
            // The part after '#' must be one of the <a name> anchors of the target member.
            if (hash != std::string::npos &&
                !AnchorsOf(Book().members.at(member)).count(page.substr(hash + 1)))
                broken.push_back(std::string(where) + " '" + name + "' -> missing anchor " + page);
        }
    };
    check(data->GetContentsArray(), "contents");
    check(data->GetIndexArray(), "index");
    EXPECT_TRUE(broken.empty()) << Joined(broken);
}

TEST_P(HelpBookTest, ContentsAndIndexNamesReadBackAsWritten)
{
    auto controller = OpenController();
    wxHtmlHelpData* data = controller->GetHelpData();
    const auto options = ProjectOptions(Book().members.at(Book().order.front()));

    // The controller puts the book itself first in the contents, under its title.
    const auto contents = SitemapEntries(Book().members.at(options.at("Contents file")));
    const wxHtmlHelpDataItems& read = data->GetContentsArray();
    // The one extra item is the book's root entry checked below; every other item must line up one
    // to one with the written sitemap, in order.
    ASSERT_EQ(read.size(), contents.size() + 1);
    EXPECT_EQ(read[0].name.utf8_string(), GetParam().title);
    for (size_t i = 0; i < contents.size(); ++i)
    {
        // Comparing UTF-8 bytes with the raw file catches names that the controller decoded with
        // the wrong charset.
        EXPECT_EQ(read[i + 1].name.utf8_string(), contents[i].first);
        EXPECT_EQ(read[i + 1].page.utf8_string(), contents[i].second);
    }

    // Multisets ignore the index's order, which the controller may sort, but still count duplicate
    // names.
    std::multiset<std::string> written;
    for (const auto& entry : SitemapEntries(Book().members.at(options.at("Index file"))))
        written.insert(entry.first);
    std::multiset<std::string> indexed;
    for (size_t i = 0; i < data->GetIndexArray().size(); ++i)
        indexed.insert(data->GetIndexArray()[i].name.utf8_string());
    EXPECT_EQ(indexed, written);
}

TEST_P(HelpBookTest, SearchFindsAMessageOnTheTroubleshootingPage)
{
    auto controller = OpenController();
    // The two false arguments turn off case sensitivity and whole-word matching.
    wxHtmlSearchStatus search(controller->GetHelpData(), "Please enter an output folder.", false,
                              false);
    std::set<std::string> found;
    // Each Search call looks at one more page, and IsActive turns false after the last; GetCurItem
    // names the page that matched.
    while (search.IsActive())
    {
        if (search.Search() && search.GetCurItem())
            found.insert(search.GetCurItem()->page.utf8_string());
    }
    // The match may be reported with or without the section's anchor.
    EXPECT_TRUE(found.count("Reference/Troubleshooting.htm#output") ||
                found.count("Reference/Troubleshooting.htm"))
        << "found on " << found.size() << " pages";
}

TEST_P(HelpBookTest, EveryPageIsInTheContents)
{
    const auto options = ProjectOptions(Book().members.at(Book().order.front()));
    std::set<std::string> listed;
    for (const auto& entry : SitemapEntries(Book().members.at(options.at("Contents file"))))
        listed.insert(entry.second.substr(0, entry.second.find('#')));
    for (const std::string& member : Book().order)
    {
        if (!IsPage(member))
            continue;
        EXPECT_TRUE(listed.count(member)) << member << " cannot be reached from the contents";
    }
}

TEST_P(HelpBookTest, EveryLinkAndPictureResolvesInsideTheBook)
{
    // Only double-quoted href and src values are examined; group 2 is the value itself.
    static const std::regex reference(R"re(\b(href|src)\s*=\s*"([^"]*)")re", std::regex::icase);
    std::vector<std::string> broken;
    size_t links = 0;
    for (const std::string& member : Book().order)
    {
        if (!IsPage(member))
            continue;
        const std::string& page = Book().members.at(member);
        for (const std::string& target : Matches(page, reference, 2))
        {
            ++links;
            // Absolute web links count toward the total but are not resolved.
            if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0)
                continue;
            const size_t hash = target.find('#');
            const std::string path = target.substr(0, hash);
            const std::string resolved =
                path.empty() ? member : ResolveInBook(Dirname(member), path);
            if (resolved.empty() || !Book().Has(resolved))
            {
                broken.push_back(member + ": " + target);
                continue;
            }
            if (hash != std::string::npos &&
                !AnchorsOf(Book().members.at(resolved)).count(target.substr(hash + 1)))
                broken.push_back(member + ": " + target + " (no such anchor)");
        }
    }
    // The lower bound shows the pattern actually found the pages' links, so an empty broken list
    // means something.
    EXPECT_GT(links, 100u);
    EXPECT_TRUE(broken.empty()) << Joined(broken);
}

TEST_P(HelpBookTest, EveryPictureDecodesThroughTheBooksFileSystem)
{
    wxFileSystem files;
    size_t pictures = 0;
    for (const std::string& member : Book().order)
    {
        if (!EndsWith(member, ".png"))
            continue;
        ++pictures;
        // The same "file:...#zip:..." location form the controller reports for its pages, so
        // pictures are read the way the viewer reads them.
        const wxString location =
            "file:" + wxString::FromUTF8(GetParam().path) + "#zip:" + wxString::FromUTF8(member);
        std::unique_ptr<wxFSFile> file(files.OpenFile(location));
        // ASSERT stops at the first picture that cannot be opened, since its stream would be null
        // below.
        ASSERT_TRUE(file) << member;
        wxImage image;
        LoggedProblems log;
        EXPECT_TRUE(image.LoadFile(*file->GetStream(), wxBITMAP_TYPE_PNG)) << member;
        // Every picture in the book is expected to be 16 by 16 pixels.
        EXPECT_EQ(image.GetSize(), wxSize(16, 16)) << member;
    }
    // Guards against the loop passing with no pictures found at all.
    EXPECT_GT(pictures, 0u);
}

TEST_P(HelpBookTest, TextIsUtf8AndPagesDeclareIt)
{
    static const std::regex charset(
        R"re(<meta\s+http-equiv="Content-Type"\s+content="text/html;\s*charset=utf-8">)re",
        std::regex::icase);
    static const std::regex title(R"re(<title>[^<]+</title>)re", std::regex::icase);
    for (const std::string& member : Book().order)
    {
        if (!IsText(member))
            continue;
        const std::string& text = Book().members.at(member);
        const size_t bad = FirstInvalidUtf8(text);
        EXPECT_EQ(bad, std::string::npos) << member << ": invalid UTF-8 at byte " << bad;
        // rfind from position 0 only finds the mark at the very start, where it would precede the
        // first tag.
        EXPECT_NE(text.rfind("\xEF\xBB\xBF", 0), 0u) << member << " starts with a byte-order mark";
        if (IsPage(member))
        {
            // The declaration must match this exact form: double quotes, http-equiv before
            // content, and a lowercase-insensitive "utf-8".
            EXPECT_TRUE(std::regex_search(text, charset)) << member << " declares no UTF-8 charset";
            // The title must have at least one character and no markup inside it.
            EXPECT_TRUE(std::regex_search(text, title)) << member << " has no title";
        }
    }
}

TEST_P(HelpBookTest, EditionMarkupIsResolved)
{
    // Either an unexpanded "<!--#" directive or an @NAME@ token made of capitals counts as
    // leftover.
    static const std::regex leftover(R"re(<!--#|@[A-Z]+@)re");
    for (const std::string& member : Book().order)
    {
        if (!IsText(member))
            continue;
        EXPECT_FALSE(std::regex_search(Book().members.at(member), leftover))
            << member << " still holds edition markup";
    }
}

TEST_P(HelpBookTest, HoldsItsOwnEditionsPagesOnly)
{
    // For the full book the foreign list is empty, so only presence is checked.
    for (const std::string& page : GetParam().ownPages)
        EXPECT_TRUE(Book().Has(page)) << page;
    for (const std::string& page : GetParam().foreignPages)
        EXPECT_FALSE(Book().Has(page)) << page;
}

std::string ReadFile(const std::string& path)
{
    // A missing file gives an empty string, so the config tests then fail on their regex
    // assertions rather than here.
    wxFFileInputStream file(wxString::FromUTF8(path));
    std::string bytes;
    char buffer[4096];
    while (file.IsOk() && file.Read(buffer, sizeof buffer).LastRead() > 0)
        bytes.append(buffer, file.LastRead());
    return bytes;
}

std::set<std::string> Words(const std::string& text)
{
    // Runs of letters and digits as a set, so order, punctuation and repeats in the prose do not
    // matter.
    static const std::regex word(R"re([A-Za-z0-9]+)re");
    const std::vector<std::string> words = Matches(text, word, 0);
    return {words.begin(), words.end()};
}

// The help's facts about what ships in the runnable tree follow the plug-ins' configurations.
TEST_P(HelpBookTest, ListsTheExtensionsOfTheShippedDecoderByPriority)
{
    const std::string config = ReadFile(std::string(QV_APP_DIR) + "/Plugins/Decoder/plugin.config");
    std::smatch list;
    ASSERT_TRUE(
        std::regex_search(config, list, std::regex(R"re(<extension>([^<]*)</extension>)re")));
    static const std::regex item(R"re(([^=|]+)=(-?\d+))re");
    std::map<std::string, int> priorities;
    // Items are "name=priority" separated by '|'. For example, "avi=10|mkv=10|flv=5" gives highest
    // 10, first {avi, mkv} and later {flv}.
    const std::string items = list[1].str();
    for (std::sregex_iterator it(items.begin(), items.end(), item), end; it != end; ++it)
        priorities[(*it)[1].str()] = std::stoi((*it)[2].str());
    ASSERT_FALSE(priorities.empty());
    // Starting from 0 means that if every priority were negative, all extensions would land in the
    // later set.
    int highest = 0;
    for (const auto& [extension, priority] : priorities)
        highest = std::max(highest, priority);
    std::set<std::string> first;
    std::set<std::string> later;
    for (const auto& [extension, priority] : priorities)
        (priority == highest ? first : later).insert(extension);

    std::smatch text;
    const std::string& page = Book().members.at("Files/AddingFiles.htm");
    ASSERT_TRUE(std::regex_search(
        page, text,
        std::regex(R"re(It lists these extensions:([^.]*)and at a lower\s+priority([^.]*)\.)re")));
    EXPECT_EQ(Words(text[1].str()), first);
    std::set<std::string> lower = Words(text[2].str());
    // The lower list is written as prose, "x, y and z", so its joining word is removed before the
    // sets are compared.
    lower.erase("and");
    EXPECT_EQ(lower, later);
}

TEST_P(HelpBookTest, NamesExactlyTheProfilesTheRealMediaPluginOffers)
{
    const std::string config =
        ReadFile(std::string(QV_APP_DIR) + "/Plugins/RealMedia/plugin.config");
    const std::vector<std::string> offered =
        Matches(config, std::regex(R"re(<profile\s+name="([^"]+)")re"), 1);
    ASSERT_FALSE(offered.empty());
    const std::vector<std::string> named =
        Matches(Book().members.at("Output/Profiles.htm"),
                std::regex(R"re("(Real(Video|Audio) [^"]+)")re"), 1);
    EXPECT_EQ(std::set<std::string>(named.begin(), named.end()),
              std::set<std::string>(offered.begin(), offered.end()));
}

class HelpWindowTest : public HelpBookTest
{
protected:
    // The controller and its window go first, then pending work is processed, so whatever the
    // window's destruction queued is handled within this test.
    void TearDown() override
    {
        m_controller.reset();
        qvtest::ProcessPending();
    }

    std::unique_ptr<wxHtmlHelpController> m_controller;
};

TEST_P(HelpWindowTest, ShowsTheOverviewPageAsHtml)
{
    m_controller = OpenController();
    LoggedProblems log;
    // The collector is installed before Display, so problems from showing and painting the page
    // are caught as well.
    ASSERT_TRUE(m_controller->Display(wxString::FromUTF8(kOverview)));

    wxHtmlHelpWindow* window = m_controller->GetHelpWindow();
    ASSERT_NE(window, nullptr);
    wxHtmlWindow* html = window->GetHtmlWindow();
    // The HTML window's page and text are read only once the frame is on screen.
    ASSERT_TRUE(qvtest::YieldUntil([&] { return window->IsShownOnScreen(); }));
    EXPECT_TRUE(EndsWith(html->GetOpenedPage().utf8_string(), "#zip:" + kOverview))
        << html->GetOpenedPage();
    EXPECT_EQ(html->GetOpenedPageTitle().utf8_string(), GetParam().title);

    // Parsed as HTML and decoded as UTF-8: the text holds no markup, and the arrow of the menu
    // paths reads as one character.
    const std::string text = html->ToText().utf8_string();
    // An opening tag in the text means the page was shown as plain text, which is what the MIME
    // setting in SetUp prevents.
    EXPECT_EQ(text.find("<html"), std::string::npos) << "the page was shown as plain text";
    EXPECT_NE(text.find(GetParam().overviewText), std::string::npos) << text;
    EXPECT_NE(text.find("\xE2\x86\x92"), std::string::npos) << "no arrow in:\n" << text;
    // Read as Latin-1, the arrow's lead byte 0xE2 becomes a character whose UTF-8 form is this
    // pair.
    EXPECT_EQ(text.find("\xC3\xA2"), std::string::npos) << "UTF-8 read as Latin-1:\n" << text;

    wxWindow* frame = wxGetTopLevelParent(window);
    frame->SetSize(wxSize(960, 720));
    // The resize is awaited before redrawing, so the check and any screenshot use the final
    // layout.
    ASSERT_TRUE(qvtest::YieldUntil([&] { return frame->GetSize() == wxSize(960, 720); }));
    ASSERT_TRUE(qvtest::RedrawNow(frame));
    // Checked after the redraw, so problems logged while painting count as well.
    EXPECT_TRUE(log.Problems().empty()) << "showing the page logged:" << Joined(log.Problems());

    // The screenshot is optional; without the variable the test only checks.
    if (const char* folder = std::getenv("QV_HELP_SCREENSHOT_DIR"))
    {
        EXPECT_TRUE(qvtest::SaveWindowPng(frame, std::string(folder) + "/" + GetParam().name +
                                                     "-overview.png"));
    }
}

// The express case's foreign pages are pages that only the full case lists as its own, so each
// book is checked against the other.
const BookCase kBooks[] = {
    {"full",
     QV_HELP_BOOK,
     "Quorvex Help",
     {"Window/Window.htm", "Panes/Player.htm", "Panes/Information.htm", "Panes/Explorer.htm",
      "Output/EditingProfiles.htm", "Output/SaveDelete.htm"},
     {},
     "Select an encoding profile in the \"Output Settings\" pane"},
    {"express",
     QV_HELPX_BOOK,
     "Quorvex Express Help",
     {"Window/Window.htm", "Output/Profiles.htm"},
     {"Panes/Player.htm", "Panes/Information.htm", "Panes/Explorer.htm",
      "Output/EditingProfiles.htm", "Output/SaveDelete.htm"},
     "Choose an \"Encoding Profile\" in the \"Output Settings\" box"},
};

// The suffix gtest appends to each test name; it must stay made of characters valid in a test
// name.
std::string BookName(const testing::TestParamInfo<BookCase>& info)
{
    return info.param.name;
}

// Each suite runs only its own TEST_P tests, so the window tests are not run again under the book
// suite, and both run once per book.
INSTANTIATE_TEST_SUITE_P(Books, HelpBookTest, testing::ValuesIn(kBooks), BookName);
INSTANTIATE_TEST_SUITE_P(Books, HelpWindowTest, testing::ValuesIn(kBooks), BookName);
} // namespace
