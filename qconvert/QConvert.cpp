// qconvert: converts media files from the command line through the engine and the plug-ins
// of the Plugins folder beside it, laid out with the programs; the end-to-end tests and the
// benchmark run it too.

#include "engine/AppUtils.h"
#include "engine/ParameterManager.h"
#include "engine/PluginManager.h"
#include "profiles/core/ProfileParameters.h"
#include "qconvert/ConvertRun.h"
#include "qconvert/ParameterSettings.h"
#include "qconvert/StderrMessagePort.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>
#include <wx/filename.h>
#include <wx/init.h>

namespace
{
// Exit statuses as kUsage lists them: 1 when any file was not converted, 2 for a usage or start-up
// error; success is plain 0.
constexpr int kExitFailedFiles = 1;
constexpr int kExitUsage = 2;

const char* const kUsage =
    "usage: qconvert [--plugins DIR] --out DIR [--profile FILE] [--set KEY=VALUE ...]\n"
    "                [--encoder NAME] [--merge] [--from SEC] [--to SEC] [--keep-going]\n"
    "                FILE...\n"
    "Probes every FILE with the plug-ins' decoders, then converts them one after the other\n"
    "and prints one line per file: \"done|failed|skipped <file> <output or error text>\".\n"
    "  --plugins DIR   the Plugins folder to load; default: the one beside qconvert\n"
    "  --out DIR       the output folder (G_OutFolder)\n"
    "  --profile FILE  fills the parameters from a .profile, as the Express edition reads it;\n"
    "                  --set values then override single keys\n"
    "  --set KEY=VALUE an encoding parameter, written as a profile writes it (booleans 1/0,\n"
    "                  G_RecDur h:m:s, A_Volume 10 = unchanged, A_TSOffset in ms, V_PadColor\n"
    "                  (r,g,b)); other keys become custom values. Defaults: G_Ext=.rm,\n"
    "                  V_Enable=1, A_Enable=1, G_Overwrite=1: an output whose name is taken\n"
    "                  replaces the file there (G_Overwrite=0 writes clip[1].rm, clip[2].rm,\n"
    "                  ... instead)\n"
    "  --encoder NAME  the plug-in (name or folder) whose muxer writes the output; default:\n"
    "                  the first plug-in with a muxer\n"
    "  --merge         all files into one output (G_Merge=1)\n"
    "  --from/--to SEC the range of every file to convert\n"
    "  --keep-going    after a failed file go on with the next one, as a new run\n"
    "Exit status: 0 when every file was converted, 1 when any was not, 2 on a usage error.\n";

// The command line as read, before any plug-in is loaded; an empty string means the option was not
// given, and run carries --keep-going and the range on to CConvertRun.
struct Arguments
{
    std::string pluginsDir;
    std::string outDir;
    std::string encoder;
    std::string profile;
    std::vector<std::string> settings;
    std::vector<std::string> files;
    bool merge = false;
    ConvertRunOptions run;
};

// Prints the message and the whole usage text on the standard error stream and returns the usage
// status, so a caller can return its result directly.
int UsageError(const std::string& message)
{
    std::cerr << "qconvert: " << message << "\n" << kUsage;
    return kExitUsage;
}

// Reads a non-negative number of seconds into microseconds: "1.5" becomes 1500000, and "2.0000004"
// rounds to 2000000. The empty check is needed because strtod leaves end on the terminator of an
// empty text. Trailing text such as "10s", NaN, infinities, negatives and more than 1e9 seconds
// are refused; that bound keeps the product far inside int64.
bool ReadSeconds(const std::string& text, int64_t& microseconds)
{
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || !end || *end != '\0' || !std::isfinite(seconds) || seconds < 0 ||
        seconds > 1e9)
        return false;
    microseconds = std::llround(seconds * 1e6);
    return true;
}

// 0 when the arguments were read, else the exit status.
int ParseArguments(int argc, char** argv, Arguments& args)
{
    // After "--" every argument is a file, even one that starts with '-'.
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // An empty argument, or one that does not start with '-', is a file in any position, so
        // options and files may be mixed.
        if (optionsEnded || arg.empty() || arg[0] != '-')
        {
            args.files.push_back(arg);
            continue;
        }
        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h")
        {
            std::cout << kUsage;
            // --help prints to standard output and ends the process with 0 at once, ignoring the
            // arguments after it.
            std::exit(0);
        }
        if (arg == "--merge")
        {
            args.merge = true;
            continue;
        }
        if (arg == "--keep-going")
        {
            args.run.keepGoing = true;
            continue;
        }
        // Every remaining option takes the next argument as its value, whatever it looks like, so
        // "--out --merge" makes "--merge" the output folder.
        if (i + 1 >= argc)
            return UsageError(arg + " needs a value");
        const std::string value = argv[++i];
        if (arg == "--plugins")
            args.pluginsDir = value;
        else if (arg == "--out")
            args.outDir = value;
        else if (arg == "--set")
            args.settings.push_back(value);
        else if (arg == "--profile")
            args.profile = value;
        else if (arg == "--encoder")
            args.encoder = value;
        else if (arg == "--from" || arg == "--to")
        {
            // target aliases the field to fill; ReadSeconds writes it only when the text is read.
            int64_t& target = arg == "--from" ? args.run.rangeStart : args.run.rangeEnd;
            if (!ReadSeconds(value, target))
                return UsageError(arg + " takes seconds, not '" + value + "'");
        }
        else
            return UsageError("unknown option " + arg);
    }
    if (args.outDir.empty())
        return UsageError("--out is required");
    if (args.files.empty())
        return UsageError("no file to convert");
    // The order is checked only when both ends were given; equal values are refused too, e.g.
    // --from 5 --to 5.
    if (args.run.rangeStart != MM_TIME_NONE && args.run.rangeEnd != MM_TIME_NONE &&
        args.run.rangeEnd <= args.run.rangeStart)
        return UsageError("--to must come after --from");
    // 0 means success here because every exit status returned above is non-zero.
    return 0;
}

// The profile (when given) is read first, since reading it resets the set; --set values and
// the command line's folder and merge flag then override it.
int FillParameters(const Arguments& args, CPluginEntry* encoder, CParameterManager& params)
{
    // Without a profile the qconvert defaults are applied; with one, the profile alone fills the
    // set before the --set values.
    if (args.profile.empty())
        ApplyConvertDefaults(params);
    else if (LoadFromProfileFile(FileNameFromBytes(args.profile), encoder, params) != 0)
        return UsageError("cannot read the profile " + args.profile);
    for (const std::string& setting : args.settings)
    {
        std::wstring key;
        std::wstring value;
        std::wstring error;
        // Arguments are taken as UTF-8 and split at the first '='. The first bad setting ends the
        // run with a usage error, and the settings after it are not applied.
        if (!SplitSetting(wxString::FromUTF8(setting).ToStdWstring(), key, value))
            return UsageError("--set takes KEY=VALUE, not '" + setting + "'");
        if (!ApplyParameterSetting(params, key, value, error))
            return UsageError(wxString(error).utf8_string());
    }
    // A relative --out is resolved against the current folder at this point, and the set keeps the
    // absolute path.
    wxFileName out = wxFileName::DirName(FileNameFromBytes(args.outDir));
    out.MakeAbsolute();
    params.m_G_OutFolder = out.GetPath().ToStdWstring();
    // --merge only turns merging on; without it, G_Merge keeps whatever the profile or --set gave
    // it.
    if (args.merge)
        params.m_G_Merge = 1;
    return 0;
}

// Returns the first plug-in with a muxer whose name matches, or whose folder's last component
// matches (a folder ending in "rm" matches --encoder rm). An empty name takes the first plug-in
// with a muxer; null when none matches.
CPluginEntry* FindEncoder(const CPluginManager& manager, const std::string& name)
{
    const wxString wanted = wxString::FromUTF8(name);
    for (const auto& plugin : manager.m_plugins)
    {
        if (!plugin->m_muxerFilter)
            continue;
        if (wanted.empty() || plugin->m_name == wanted ||
            wxFileName::DirName(plugin->GetFolder()).GetDirs().Last() == wanted)
            return plugin.get();
    }
    return nullptr;
}

int Convert(const Arguments& args)
{
    CStderrMessagePort messages;
    CParameterManager params;

    // A null singleton is reported with the usage status but with no message.
    CPluginManager* manager = CPluginManager::Instance();
    if (!manager)
        return kExitUsage;
    // Without --plugins the tool finds its plug-ins as the programs do, beside itself, so it
    // runs from the laid-out tree whatever the current folder is.
    wxFileName plugins = wxFileName::DirName(args.pluginsDir.empty()
                                                 ? wxFileName(GetAppDir(), "Plugins").GetFullPath()
                                                 : FileNameFromBytes(args.pluginsDir));
    plugins.MakeAbsolute();
    manager->m_pluginsDir = plugins.GetPath();
    // A folder that cannot be loaded ends the tool with status 2 before any file is probed.
    if (manager->LoadPlugins() != 0)
        return UsageError("cannot read the plug-ins folder " + plugins.GetPath().utf8_string());

    int status = 0;
    CPluginEntry* encoder = FindEncoder(*manager, args.encoder);
    if (!encoder)
    {
        // A missing encoder is a usage error: the parameters stay unfilled and no run is made, but
        // the plug-ins are still unloaded below.
        status =
            UsageError(args.encoder.empty() ? std::string("no plug-in offers a muxer")
                                            : "no plug-in '" + args.encoder + "' with a muxer");
    }
    else if ((status = FillParameters(args, encoder, params)) == 0)
    {
        // The encoder is set only after FillParameters, which has already passed it to the profile
        // reader.
        params.SetEncoderPlugin(encoder);
        // The run and its converter go before the plug-ins whose filters they hold.
        CConvertRun run(params, messages, std::cout);
        // Run returns the number of files not converted; any non-zero count becomes status 1.
        status = run.Run(args.files, args.run) == 0 ? 0 : kExitFailedFiles;
    }
    // Reached on every path after a successful load, so the plug-ins are unloaded whether or not a
    // run took place.
    manager->UnloadPlugins();
    CPluginManager::DeleteInstance();
    return status;
}
} // namespace

int main(int argc, char** argv)
{
    // Takes the environment's locale before any argument is read.
    std::setlocale(LC_ALL, "");
    Arguments args;
    // Arguments are read before wxWidgets starts, so --help and usage errors do not need it.
    if (const int status = ParseArguments(argc, argv, args))
        return status;
    wxInitializer wx;
    if (!wx.IsOk())
    {
        std::cerr << "qconvert: wxWidgets did not start\n";
        return kExitUsage;
    }
    // Called once wxWidgets is up and before any file name is built from the arguments.
    UseByteExactFileNames();
    return Convert(args);
}
