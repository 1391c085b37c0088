/*
 * Loads the filter plug-ins found under m_pluginsDir and answers which one decodes a file.
 * LoadPlugins lists the subfolders in name order and hands each to LoadPluginConfig. That method
 * reads plugin.config element by element and loads the library named by lib through its init
 * symbol. For each later decoder, transer, encoder or render element it asks the returned info
 * object for a filter, and encoder sections also file profiles into categories shared by all
 * plug-ins. Once every folder is read, SortCategories orders the category names and each
 * category's profiles, and FindDecoder then picks among the loaded entries.
 */
#include "engine/PluginManager.h"

#include "engine/UserMessages.h"
#include "engine/XmlFile.h"

#include <algorithm>
#include <climits>
#include <new>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

namespace
{
// Instance and DeleteInstance share this one slot; as a function-local static it exists from the
// first call, and a manager still held in it is destroyed with the other statics at exit.
std::unique_ptr<CPluginManager>& InstanceSlot()
{
    static std::unique_ptr<CPluginManager> instance;
    return instance;
}

// Loading changes the process-wide current directory; whatever way out a load takes,
// the directory it started in comes back.
class WorkingDirectoryGuard
{
public:
    WorkingDirectoryGuard() : m_saved(wxGetCwd()) {}
    ~WorkingDirectoryGuard()
    {
        // An empty saved path leaves the directory as the load set it.
        if (!m_saved.empty())
            wxSetWorkingDirectory(m_saved);
    }
    WorkingDirectoryGuard(const WorkingDirectoryGuard&) = delete;
    WorkingDirectoryGuard& operator=(const WorkingDirectoryGuard&) = delete;

private:
    wxString m_saved;
};

// A relative folder would name another place once the current directory changes.
wxString AbsoluteFolder(const wxString& folder)
{
    wxString result = folder;
    // Example: with the current directory /opt/app, "Plugins//" becomes "/opt/app/Plugins"; the
    // loop keeps a lone "/" so the root stays a folder.
    if (!result.StartsWith("/"))
        result = wxGetCwd() + "/" + result;
    while (result.length() > 1 && result.EndsWith("/"))
        result.RemoveLast();
    return result;
}

wxString JoinPath(const wxString& folder, const wxString& name)
{
    // An empty name, as from a profile without a path or file attribute, gives the folder itself;
    // otherwise exactly one "/" separates the parts: ("/p", "x") and ("/p/", "x") both give
    // "/p/x".
    if (name.empty())
        return folder;
    return folder.EndsWith("/") ? folder + name : folder + "/" + name;
}

bool IsDigit(wxUniChar c)
{
    return c >= '0' && c <= '9';
}

// Leading base-10 integer with an optional sign, 0 without one; clamped to int32.
int32_t ParsePriority(const wxString& text)
{
    // Digits after an optional sign are read until the first non-digit, so "+12abc" gives 12 and
    // "x" or "-" give 0; the magnitude is capped at INT32_MAX + 1 so that "-2147483648" still
    // gives INT32_MIN while "3000000000" gives INT32_MAX.
    size_t i = 0;
    bool negative = false;
    if (i < text.length() && (text[i] == '+' || text[i] == '-'))
    {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < text.length() && IsDigit(text[i]); ++i)
    {
        value = value * 10 + (text[i].GetValue() - '0');
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        return int32_t(-value);
    return int32_t(std::min<int64_t>(value, INT32_MAX));
}

int64_t SaturatingMultiply(int64_t a, int64_t b)
{
    int64_t result;
    // __builtin_mul_overflow reports an overflow instead of wrapping; the result then takes the
    // sign the true product would have, e.g. INT64_MAX times 1000 gives INT64_MAX and -INT64_MAX
    // times 1000 gives INT64_MIN.
    if (__builtin_mul_overflow(a, b, &result))
        return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
    return result;
}

// A word's leading integer scaled by its K or M suffix, saturated to 64 bits so
// that any number compares without overflow.
int64_t WordValue(const wxString& word)
{
    // The sign and digits are read from the front while the suffix is only the word's last
    // character, so "128K" gives 128000, "-5M" gives -5000000, "1.5M" gives 1000000 because
    // reading stops at the dot, and "kbps" gives 0.
    size_t i = 0;
    bool negative = false;
    if (i < word.length() && (word[i] == '+' || word[i] == '-'))
    {
        negative = word[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < word.length() && IsDigit(word[i]); ++i)
    {
        const int digit = word[i].GetValue() - '0';
        // Checked before multiplying, so value * 10 + digit never passes INT64_MAX; a longer run
        // of digits sticks at INT64_MAX.
        if (value > (INT64_MAX - digit) / 10)
            value = INT64_MAX;
        else
            value = value * 10 + digit;
    }
    if (negative)
        value = -value;
    if (!word.empty())
    {
        const wxUniChar last = word.Last();
        if (last == 'M' || last == 'm')
            value = SaturatingMultiply(value, 1000000);
        else if (last == 'K' || last == 'k')
            value = SaturatingMultiply(value, 1000);
    }
    return value;
}

std::vector<wxString> SplitWords(const wxString& name)
{
    std::vector<wxString> words;
    size_t start = 0;
    // Splits on single spaces only; runs of spaces add no empty words, so "a  b" gives two words,
    // and tabs stay inside a word.
    while (start < name.length())
    {
        size_t end = name.find(' ', start);
        if (end == wxString::npos)
            end = name.length();
        if (end > start)
            words.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// The extension of a path's file name: the text after its last ".", empty without one.
wxString ExtensionOf(const wxString& path)
{
    // Only the part after the last "/" is searched, so a dot in a folder name is ignored:
    // "/a.b/file" gives "", "x.tar.gz" gives "gz" and "file." gives "".
    const size_t slash = path.find_last_of('/');
    const wxString fileName = slash == wxString::npos ? path : path.substr(slash + 1);
    const size_t dot = fileName.find_last_of('.');
    return dot == wxString::npos ? wxString() : fileName.substr(dot + 1);
}

bool IsElement(const wxXmlNode* node, const char* name)
{
    // Text, comment and other non-element children never match, whatever their name.
    return node->GetType() == wxXML_ELEMENT_NODE && node->GetName() == name;
}
} // namespace

CPluginManager* CPluginManager::Instance()
{
    std::unique_ptr<CPluginManager>& instance = InstanceSlot();
    // std::nothrow makes a failed allocation leave the slot empty and return null instead of
    // throwing; the next call tries again.
    if (!instance)
        instance.reset(new (std::nothrow) CPluginManager);
    return instance.get();
}

void CPluginManager::DeleteInstance()
{
    // The manager's destructor unloads every plug-in; a later Instance creates a new, empty
    // manager.
    InstanceSlot().reset();
}

CPluginManager::CPluginManager() = default;

CPluginManager::~CPluginManager()
{
    UnloadPlugins();
}

int CPluginManager::LoadPlugins()
{
    const wxString pluginsDir = AbsoluteFolder(m_pluginsDir);
    // The emptiness test uses the raw member because AbsoluteFolder would turn an empty folder
    // into the current directory, which exists.
    if (m_pluginsDir.empty() || !wxDirExists(pluginsDir))
        return -1;
    WorkingDirectoryGuard restoreDirectory;
    // Unloading comes only after the folder check, so a -1 return leaves the plug-ins already
    // loaded in place.
    UnloadPlugins();

    // The file system's order is arbitrary, yet load order decides decoder ties, the
    // first transform and renderer and the about box, so folders go in name order.
    std::vector<wxString> folders;
    {
        // wxLogNull silences wx's own error logging while the folder is listed, so an unreadable
        // folder just yields no plug-ins.
        wxLogNull quiet;
        wxDir dir(pluginsDir);
        if (dir.IsOpened())
        {
            wxString name;
            for (bool found = dir.GetFirst(&name, wxEmptyString, wxDIR_DIRS); found;
                 found = dir.GetNext(&name))
            {
                // Names starting with "." are skipped, which covers hidden folders as well as "."
                // and "..".
                if (!name.empty() && !name.StartsWith("."))
                    folders.push_back(name);
            }
        }
    }
    std::sort(folders.begin(), folders.end(),
              [](const wxString& a, const wxString& b)
              {
                  // Case-insensitive first, then case-sensitive to break ties, so the order is
                  // total and repeatable: "Alpha" comes before "alpha", uppercase having the lower
                  // code, and both before "beta".
                  const int noCase = a.CmpNoCase(b);
                  return noCase != 0 ? noCase < 0 : a.Cmp(b) < 0;
              });
    // The result is not checked: a folder without a loadable plugin.config or library is simply
    // absent from m_plugins.
    for (const wxString& folder : folders)
        LoadPluginConfig(pluginsDir + "/" + folder);

    // Sorting waits until every folder is read because one category can gather profiles from
    // several plug-ins.
    SortCategories();
    return 0;
}

void CPluginManager::UnloadPlugins()
{
    // Resetting one by one frees the entries in load order, each unloading its library as it goes,
    // before the vector and then the categories are emptied.
    for (std::unique_ptr<CPluginEntry>& entry : m_plugins)
        entry.reset();
    m_plugins.clear();
    m_categories.clear();
    m_categoryNames.clear();
}

int CPluginManager::LoadPluginConfig(const wxString& pluginFolder)
{
    // A guard of its own, because LoadPluginLibrary changes the current directory and this method
    // can be called outside LoadPlugins; the folder is made absolute first so it still names the
    // same place after that change.
    WorkingDirectoryGuard restoreDirectory;
    const wxString folder = AbsoluteFolder(pluginFolder);
    const wxString configPath = folder + "/plugin.config";
    if (!wxFileExists(configPath))
        return -1;
    wxXmlDocument doc;
    // A broken plugin.config is skipped without a word; one beyond any real file's size or
    // nesting is skipped with a line in the error log.
    const XmlStatus status = LoadXmlFile(configPath, doc);
    if (status != XmlStatus::Loaded)
    {
        if (status != XmlStatus::Malformed && status != XmlStatus::Unreadable)
            LogUserError(wxString::Format("Plugin config '%s' ignored: it %s.", configPath,
                                          DescribeXmlStatus(status)));
        return -1;
    }
    // A document that parsed but has no root element gives no entry.
    if (!doc.GetRoot())
        return -1;

    // The entry only joins m_plugins at the end, so a return -1 destroys it; sections before lib
    // are skipped, so no profile can point at an entry discarded this way. A config without a lib
    // element still yields an entry, with no info object and no filters.
    auto entry = std::make_unique<CPluginEntry>(configPath);
    for (const wxXmlNode* node = doc.GetRoot()->GetChildren(); node; node = node->GetNext())
    {
        if (node->GetType() != wxXML_ELEMENT_NODE)
            continue;
        const wxString& name = node->GetName();
        if (name == "name")
            entry->m_name = node->GetNodeContent();
        else if (name == "desc")
            entry->m_desc = node->GetNodeContent();
        else if (name == "version")
            entry->m_version = node->GetNodeContent();
        else if (name == "lib")
        {
            // A second lib would replace a library whose filters and profiles are
            // already in use, so only the first one counts.
            if (!entry->m_info && !LoadPluginLibrary(*entry, folder, node->GetNodeContent()))
                return -1;
        }
        else if (!entry->m_info)
        {
            // Before lib there is no plug-in to ask for filters.
            continue;
        }
        else if (name == "decoder")
            ReadDecoderSection(*entry, *node);
        else if (name == "transer")
            entry->m_transFilter = entry->m_info->GetFilter(MM_FILTER_TRANSFORM);
        else if (name == "encoder")
            ReadEncoderSection(*entry, folder, *node);
        else if (name == "render")
            entry->m_renderFilter = entry->m_info->GetFilter(MM_FILTER_RENDERER);
    }
    m_plugins.push_back(std::move(entry));
    return 0;
}

bool CPluginManager::LoadPluginLibrary(CPluginEntry& entry, const wxString& folder,
                                       const wxString& libName)
{
    // A plug-in may look for its own files relative to the current directory while it
    // loads and hands out its filters; the caller restores the directory.
    wxSetWorkingDirectory(folder);
    const wxString libPath = folder + "/" + libName;

    auto library = std::make_unique<wxDynamicLibrary>();
    // wxDL_NOW resolves every symbol at load time, so unresolved dependencies fail here;
    // wxDL_QUIET keeps wx from logging its own error. The message uses m_desc, which is set only
    // when desc comes before lib in the config.
    if (!library->Load(libPath, wxDL_NOW | wxDL_QUIET))
    {
        ShowUserMessage(wxString::Format(_("Load plugin '%s' failed, you can download and "
                                           "install newest codec packages from download menu."),
                                         entry.m_desc),
                        _("Quorvex"), wxOK | wxICON_ERROR);
        return false;
    }
    // RawGetSymbol returns null for a missing symbol without logging; the local library is
    // unloaded when this returns false.
    auto init = reinterpret_cast<MMInitFunction>(library->RawGetSymbol(MM_INIT_SYMBOL));
    if (!init)
    {
        LogUserError(wxString::Format("GetProcAddress Plugin dll '%s' Init func error.", libPath));
        return false;
    }
    IMMPlugInInfo* info = nullptr;
    // A success without an info object would leave nothing to ask for filters.
    if (init(&info) < 0 || !info)
    {
        LogUserError(wxString::Format("Get IMMPlugInInfo Failed, Plugin dll '%s'.", libPath));
        return false;
    }
    // Ownership moves into the entry only after init succeeded, so on each failure above the local
    // pointer unloads the library.
    entry.m_library = std::move(library);
    entry.m_info = info;
    return true;
}

void CPluginManager::ReadDecoderSection(CPluginEntry& entry, const wxXmlNode& decoder)
{
    // A fresh table is installed even without an extension element; an empty table gives every
    // extension priority -1, so FindDecoder never picks this entry first, only after a failed
    // probe. With several extension elements the last one wins, since each replaces the whole
    // table.
    auto table = std::make_unique<ExtensionTable>();
    for (const wxXmlNode* node = decoder.GetChildren(); node; node = node->GetNext())
    {
        if (IsElement(node, "extension"))
            *table = ParseExtensionList(node->GetNodeContent());
    }
    entry.m_extensions = std::move(table);
    // Null when the plug-in offers no source filter; FindDecoder skips such an entry.
    entry.m_sourceFilter = entry.m_info->GetFilter(MM_FILTER_SOURCE);
}

void CPluginManager::ReadEncoderSection(CPluginEntry& entry, const wxString& folder,
                                        const wxXmlNode& encoder)
{
    for (const wxXmlNode* node = encoder.GetChildren(); node; node = node->GetNext())
    {
        if (IsElement(node, "categories"))
            ReadCategories(entry, folder, *node);
    }
    // Profiles are read before the muxer filter is asked for, and they keep pointing at the entry
    // even when the plug-in returns no muxer.
    entry.m_muxerFilter = entry.m_info->GetFilter(MM_FILTER_MUXER);
}

void CPluginManager::ReadCategories(CPluginEntry& entry, const wxString& folder,
                                    const wxXmlNode& categories)
{
    for (const wxXmlNode* node = categories.GetChildren(); node; node = node->GetNext())
    {
        if (!IsElement(node, "category"))
            continue;
        // A category without a name is skipped; the same name in another plug-in's config reaches
        // the same category through GetOrAddCategory, so one category can hold profiles from
        // several plug-ins.
        const wxString name = node->GetAttribute("name", wxEmptyString);
        if (name.empty())
            continue;
        const wxString path = node->GetAttribute("path", wxEmptyString);
        ReadProfiles(entry, folder, path, GetOrAddCategory(name), *node);
    }
}

void CPluginManager::ReadProfiles(CPluginEntry& entry, const wxString& folder, const wxString& path,
                                  CProfileCategory& category, const wxXmlNode& categoryNode)
{
    for (const wxXmlNode* node = categoryNode.GetChildren(); node; node = node->GetNext())
    {
        if (!IsElement(node, "profile"))
            continue;
        const wxString name = node->GetAttribute("name", wxEmptyString);
        if (name.empty())
            continue;
        const wxString group = node->GetAttribute("group", wxEmptyString);
        // Folder, category path and file are joined with empty parts dropped: "/opt/Plugins/enc",
        // "profiles" and "hq.profile" give "/opt/Plugins/enc/profiles/hq.profile".
        const wxString file =
            JoinPath(JoinPath(folder, path), node->GetAttribute("file", wxEmptyString));
        category.AddProfile(std::make_unique<CProfileEntry>(&entry, &category, name, group, file));
    }
}

CProfileCategory& CPluginManager::GetOrAddCategory(const wxString& name)
{
    // Each name enters the map and m_categoryNames together and only once, so the two stay in
    // step; the names list is in first-seen order until SortCategories.
    auto it = m_categories.find(name);
    if (it == m_categories.end())
    {
        it = m_categories.emplace(name, std::make_unique<CProfileCategory>(name)).first;
        m_categoryNames.push_back(name);
    }
    return *it->second;
}

void CPluginManager::SortCategories()
{
    // Cmp is case-sensitive by character code, so "Zeta" sorts before "alpha".
    std::sort(m_categoryNames.begin(), m_categoryNames.end(),
              [](const wxString& a, const wxString& b) { return a.Cmp(b) < 0; });
    for (auto& [name, category] : m_categories)
    {
        std::vector<CProfileEntry*>& profiles = category->m_profiles;
        // stable_sort keeps load order among profiles the comparator calls equal, such as names in
        // a "real " category whose differing words carry no numbers or differ only in case.
        if (name.Lower().StartsWith("real "))
            std::stable_sort(profiles.begin(), profiles.end(), CompareProfilesByNumbers);
        else
            std::stable_sort(profiles.begin(), profiles.end(), CompareProfilesByGroup);
    }
}

CPluginEntry* CPluginManager::FindDecoder(const wxString& path,
                                          const std::vector<CPluginEntry*>& tried) const
{
    const wxString extension = ExtensionOf(path);
    // bestPriority starts at -1 and only a strictly greater priority replaces best, so the first
    // loaded decoder wins a tie and one that neither lists the extension nor has "*" is never
    // chosen here. Example: for "clip.MKV", A listing mkv=3 and B listing *=5 give 3 and 5, so B
    // is picked.
    CPluginEntry* best = nullptr;
    int32_t bestPriority = -1;
    for (const std::unique_ptr<CPluginEntry>& entry : m_plugins)
    {
        if (!entry->m_extensions || !entry->m_sourceFilter)
            continue;
        if (!tried.empty())
        {
            // After a failed probe every other decoder gets its turn, in load order.
            if (std::find(tried.begin(), tried.end(), entry.get()) == tried.end())
                return entry.get();
            continue;
        }
        const int32_t priority = GetExtensionPriority(*entry->m_extensions, extension);
        if (priority > bestPriority)
        {
            best = entry.get();
            bestPriority = priority;
        }
    }
    // With tried non-empty, best is never set, so reaching here means every eligible decoder was
    // already tried and the result is null.
    return best;
}

ExtensionTable ParseExtensionList(const wxString& list)
{
    ExtensionTable table;
    size_t start = 0;
    // The test is <= so the text after the last "|" is read too and an empty list yields one empty
    // item; start then passes the length and the loop stops. Example: "AVI=5|mkv|*=x|" gives avi
    // 5, mkv 0 and * 0, the trailing empty item being skipped.
    while (start <= list.length())
    {
        size_t end = list.find('|', start);
        if (end == wxString::npos)
            end = list.length();
        const wxString item = list.substr(start, end - start);
        start = end + 1;

        const size_t equals = item.find('=');
        wxString key;
        int32_t priority = 0;
        if (equals == wxString::npos)
            key = item;
        else
        {
            // A key with a priority is lower-cased, like the extension GetExtensionPriority looks
            // up; a key without "=" is kept as written.
            key = item.substr(0, equals).Lower();
            priority = ParsePriority(item.substr(equals + 1));
        }
        // An empty key would match every file that has no extension.
        if (!key.empty())
            table[key] = priority;
    }
    return table;
}

int32_t GetExtensionPriority(const ExtensionTable& table, const wxString& extension)
{
    // The result is the higher of the exact match and "*": with avi=2 and *=5, "avi" gets 5; a
    // file without an extension looks up "", which is never stored, so only "*" can give it a
    // priority.
    int32_t priority = -1;
    auto it = table.find(extension.Lower());
    if (it != table.end())
        priority = it->second;
    auto any = table.find("*");
    if (any != table.end())
        priority = std::max(priority, any->second);
    return priority;
}

bool CompareProfilesByGroup(const CProfileEntry* a, const CProfileEntry* b)
{
    // Case-sensitive comparisons; an empty group sorts before any other, and within a group the
    // names decide.
    const int group = a->m_group.Cmp(b->m_group);
    if (group != 0)
        return group < 0;
    return a->m_name.Cmp(b->m_name) < 0;
}

int CompareProfileNamesByNumbers(const wxString& a, const wxString& b)
{
    // Words are compared position by position: words equal apart from case are passed over, and
    // differing words are ranked by WordValue, larger first. "Real 128K Stereo" precedes "Real 64K
    // Stereo" since 128000 > 64000, while "Real High" and "Real Low" both read 0, so the next
    // words decide and, when both names run out together, the result is 0.
    const std::vector<wxString> wordsA = SplitWords(a);
    const std::vector<wxString> wordsB = SplitWords(b);
    for (size_t i = 0;; ++i)
    {
        const bool endA = i >= wordsA.size();
        const bool endB = i >= wordsB.size();
        // A name whose words all begin the other sorts first.
        if (endA || endB)
            return endA == endB ? 0 : (endA ? -1 : 1);
        if (wordsA[i].Upper() == wordsB[i].Upper())
            continue;
        const int64_t valueA = WordValue(wordsA[i]);
        const int64_t valueB = WordValue(wordsB[i]);
        if (valueA != valueB)
            return valueA > valueB ? -1 : 1;
    }
}

bool CompareProfilesByNumbers(const CProfileEntry* a, const CProfileEntry* b)
{
    // Strict less-than over the three-way result, as std::stable_sort needs.
    return CompareProfileNamesByNumbers(a->m_name, b->m_name) < 0;
}
