// The window-free rules of the main windows: which list command is enabled in which state, the
// start/stop decisions, the identifiers of either window, and the Download menu's items.

#include "mainwindow/shared/DownloadMenu.h"
#include "mainwindow/shared/ListCommandRules.h"
#include "tests/support/TestSupport.h"

#include <map>
#include <string>
#include <vector>

namespace
{
using C = Command;

// The states the commands are judged in. The editing answers are what the list's own queries
// give in that state.
ListCommandState Idle()
{
    // Three rows with the second selected and holding a record. No move-up flag is set here: the
    // expected lists show MoveUp and MoveTop follow firstSelected, on with row 1 selected and off
    // with row 0 in TopRowSelected.
    ListCommandState state;
    state.rows = 3;
    state.firstSelected = 1;
    state.firstSelectedHasRecord = true;
    state.canRemoveSelected = true;
    state.canRemoveUnchecked = true;
    state.canMoveDown = true;
    state.canCheckSelected = true;
    state.canUncheckSelected = true;
    state.canCheckAll = true;
    state.canUncheckAll = true;
    return state;
}

ListCommandState Converting()
{
    // Only busy and three edit answers change from Idle. The expected list shows that busy alone
    // also turns off adding, opening a list, decoder settings and Start, which have no flag of
    // their own.
    ListCommandState state = Idle();
    state.busy = true;
    // While busy the list refuses every removal and move; ticking other rows stays possible.
    state.canRemoveSelected = false;
    state.canRemoveUnchecked = false;
    state.canMoveDown = false;
    return state;
}

ListCommandState EmptyList()
{
    // A default state with no rows and no edit answers. Only the three ways of filling the list
    // stay enabled; StartStop and SaveList go off even though nothing is busy.
    return ListCommandState{};
}

ListCommandState NothingSelected()
{
    // With no selection, every selection-bound command drops out. RemoveAll, RemoveUnchecked and
    // the check-all pair still work on the whole list.
    ListCommandState state = Idle();
    state.firstSelected = -1;
    state.firstSelectedHasRecord = false;
    state.canRemoveSelected = false;
    state.canMoveDown = false;
    state.canCheckSelected = false;
    state.canUncheckSelected = false;
    return state;
}

ListCommandState TopRowSelected()
{
    ListCommandState state = Idle();
    // Differs from Idle only in the selected row. The expected list loses exactly MoveUp and
    // MoveTop.
    state.firstSelected = 0;
    return state;
}

// One row of the parameterised test. Its name, with spaces turned into underscores, becomes the
// test's name.
struct StateCase
{
    const char* name;
    ListCommandState (*make)();
    // The commands enabled in that state; every other one is disabled.
    std::vector<Command> enabled;
};

// Every command is judged in every state, so a command left out of this list is never checked for
// being wrongly enabled.
const std::vector<Command> kAllCommands = {
    C::AddFiles,        C::AddToList, C::RemoveFiles, C::RemoveAll, C::RemoveUnchecked,
    C::OpenList,        C::SaveList,  C::MoveUp,      C::MoveTop,   C::MoveDown,
    C::MoveBottom,      C::Check,     C::Uncheck,     C::CheckAll,  C::UncheckAll,
    C::DecoderSettings, C::StartStop, C::Start,       C::Stop};

const StateCase kStates[] = {
    {"idle",
     Idle,
     {C::AddFiles, C::AddToList, C::RemoveFiles, C::RemoveAll, C::RemoveUnchecked, C::OpenList,
      C::SaveList, C::MoveUp, C::MoveTop, C::MoveDown, C::MoveBottom, C::Check, C::Uncheck,
      C::CheckAll, C::UncheckAll, C::DecoderSettings, C::StartStop, C::Start}},
    {"converting",
     Converting,
     {C::SaveList, C::Check, C::Uncheck, C::CheckAll, C::UncheckAll, C::StartStop, C::Stop}},
    {"empty list", EmptyList, {C::AddFiles, C::AddToList, C::OpenList}},
    {"nothing selected",
     NothingSelected,
     {C::AddFiles, C::AddToList, C::RemoveAll, C::RemoveUnchecked, C::OpenList, C::SaveList,
      C::CheckAll, C::UncheckAll, C::StartStop, C::Start}},
    {"top row selected",
     TopRowSelected,
     {C::AddFiles, C::AddToList, C::RemoveFiles, C::RemoveAll, C::RemoveUnchecked, C::OpenList,
      C::SaveList, C::MoveDown, C::MoveBottom, C::Check, C::Uncheck, C::CheckAll, C::UncheckAll,
      C::DecoderSettings, C::StartStop, C::Start}},
};

class CommandRuleTest : public testing::TestWithParam<StateCase>
{
};

TEST_P(CommandRuleTest, EnablesExactlyTheCommandsOfTheState)
{
    // Each run builds a fresh state from the factory, so the cases share nothing.
    const ListCommandState state = GetParam().make();
    for (const Command command : kAllCommands)
    {
        // A command is expected on exactly when the case lists it.
        const bool expected = std::find(GetParam().enabled.begin(), GetParam().enabled.end(),
                                        command) != GetParam().enabled.end();
        // The command's number is printed on failure, since the enum has no printer in this file.
        EXPECT_EQ(IsListCommandEnabled(command, state), expected)
            << "command " << static_cast<int>(command);
    }
}

INSTANTIATE_TEST_SUITE_P(States, CommandRuleTest, testing::ValuesIn(kStates),
                         [](const testing::TestParamInfo<StateCase>& instance)
                         {
                             // Test names may hold only letters, digits and underscores, so
                             // "nothing selected" becomes "nothing_selected".
                             std::string name = instance.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(CommandRules, DecoderSettingsNeedTheSelectedRowsRecord)
{
    // Idle otherwise enables DecoderSettings, so the missing record alone must turn it off.
    ListCommandState state = Idle();
    state.firstSelectedHasRecord = false;
    EXPECT_FALSE(IsListCommandEnabled(C::DecoderSettings, state));
}

// A start or stop under way disables all three start/stop commands, whichever flag says so.
TEST(CommandRules, StartStopWaitsForTheRequestUnderWay)
{
    // Three flags times two base states make six states, each with exactly one request-in-flight
    // flag set.
    for (bool ListCommandState::*flag :
         {&ListCommandState::listStarting, &ListCommandState::stopping,
          &ListCommandState::windowStarting})
    {
        for (ListCommandState state : {Idle(), Converting()})
        {
            // The state is a copy from the initializer list, so setting the flag does not leak
            // into the next pass.
            state.*flag = true;
            EXPECT_FALSE(IsListCommandEnabled(C::StartStop, state));
            EXPECT_FALSE(IsListCommandEnabled(C::Start, state));
            EXPECT_FALSE(IsListCommandEnabled(C::Stop, state));
            EXPECT_FALSE(CanRequestStart(state));
        }
    }
    // With no flag set, CanRequestStart still depends on busy: yes for Idle, no for Converting.
    EXPECT_TRUE(CanRequestStart(Idle()));
    EXPECT_FALSE(CanRequestStart(Converting()));
}

// The run's part of the state, as the update handlers and the run's own start check read it:
// a start the window accepted holds the list as a run does, so no start is asked for twice.
TEST(CommandRules, AHeldListCountsAsBusyForEveryRule)
{
    // The run's second and third fields are its starting and stopping flags, as the checks below
    // read them. A held list or a run makes the state busy, but the window starting only blocks
    // the start without making it busy.
    const struct
    {
        const char* name;
        ConvertRunState run;
        bool held;
        bool windowStarting;
        bool busy;
        bool canStart;
    } cases[] = {
        {"idle", {}, false, false, false, true},
        {"a run in progress", {true, false, false, 0}, false, false, true, false},
        {"held for an accepted start", {}, true, false, true, false},
        {"the window starting", {}, false, true, false, false},
        {"the list starting", {true, true, false, 0}, true, false, true, false},
        {"stopping", {true, false, true, 0}, false, false, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Only the run's parts go in; the caller adds the rows and selection afterwards.
        const ListCommandState state = RunCommandState(c.run, c.held, c.windowStarting);
        EXPECT_EQ(state.busy, c.busy);
        EXPECT_EQ(state.listStarting, c.run.starting);
        EXPECT_EQ(state.stopping, c.run.stopping);
        EXPECT_EQ(state.windowStarting, c.windowStarting);
        EXPECT_EQ(CanRequestStart(state), c.canStart);
        // Nothing of the rows comes from the run.
        EXPECT_EQ(state.rows, 0);
        EXPECT_EQ(state.firstSelected, -1);
    }
}

TEST(CommandRules, TheButtonStartsAnIdleListAndStopsABusyOne)
{
    // StartStop's meaning flips with busy, while Start always asks to start and Stop never does.
    EXPECT_TRUE(IsStartRequest(C::StartStop, false));
    EXPECT_FALSE(IsStartRequest(C::StartStop, true));
    for (const bool busy : {false, true})
    {
        EXPECT_TRUE(IsStartRequest(C::Start, busy));
        EXPECT_FALSE(IsStartRequest(C::Stop, busy));
    }
}

// The same rules serve both windows under their own identifiers.
TEST(CommandRules, IdentifiersOfEitherWindow)
{
    // The two windows number their commands differently, so ids 1 and 18 mean different commands
    // in each table.
    const CommandTable full = {
        {C::AddFiles, 0},   {C::AddToList, 1}, {C::RemoveFiles, 3}, {C::DecoderSettings, 18},
        {C::StartStop, 26}, {C::Start, 27},    {C::Stop, 28}};
    const CommandTable express = {{C::AddFiles, 0},   {C::RemoveFiles, 1}, {C::DecoderSettings, 15},
                                  {C::StartStop, 17}, {C::Start, 18},      {C::Stop, 19}};

    EXPECT_EQ(CommandForId(full, 1), C::AddToList);
    EXPECT_EQ(CommandForId(express, 1), C::RemoveFiles);
    EXPECT_EQ(CommandForId(full, 18), C::DecoderSettings);
    EXPECT_EQ(CommandForId(express, 18), C::Start);
    // An id absent from the table, or negative, yields no command.
    EXPECT_EQ(CommandForId(full, 2), std::nullopt);
    EXPECT_EQ(CommandForId(full, -1), std::nullopt);
    // A command the table lacks yields -1.
    EXPECT_EQ(IdForCommand(express, C::AddToList), -1);
    for (const Command command :
         {C::AddFiles, C::RemoveFiles, C::DecoderSettings, C::StartStop, C::Start, C::Stop})
    {
        // Each listed command must survive a round trip through its id in both tables.
        EXPECT_EQ(CommandForId(full, IdForCommand(full, command)), command);
        EXPECT_EQ(CommandForId(express, IdForCommand(express, command)), command);
    }
}

// ---- Download menu

std::vector<std::string> Describe(const std::vector<CodecMenuItem>& items)
{
    // Separators print as "---" and entries as "name -> address", so each case can compare plain
    // strings.
    std::vector<std::string> lines;
    for (const CodecMenuItem& item : items)
        lines.push_back(item.separator ? std::string("---")
                                       : (item.name + " -> " + item.address).utf8_string());
    return lines;
}

struct DownloadCase
{
    const char* name;
    const char* text;
    std::vector<std::string> items;
};

// The expectations show that a line without '=' becomes a separator and that plain empty lines are
// skipped. In the CRLF case, however, the blank "\r\n" line between entries still yields a
// separator.
const DownloadCase kDownloadCases[] = {
    {"entries_and_a_separator",
     "One=http://one.example/\nplain line\nTwo=http://two.example/\n",
     {"One -> http://one.example/", "---", "Two -> http://two.example/"}},
    {"only_the_first_equals_separates",
     "Q=http://x.example/?a=b&c=d\n",
     {"Q -> http://x.example/?a=b&c=d"}},
    {"empty_name_and_empty_address",
     "=http://noname.example/\nNothing=\n",
     {" -> http://noname.example/", "Nothing -> "}},
    {"crlf_line_ends_leave_no_return_in_addresses",
     "One=http://one.example/\r\n\r\nTwo=http://two.example/\r\n",
     {"One -> http://one.example/", "---", "Two -> http://two.example/"}},
    {"empty_lines_are_skipped", "\n\nA=a\n\n\nB=b", {"A -> a", "B -> b"}},
    {"nothing", "", {}},
};

class DownloadMenuTest : public testing::TestWithParam<DownloadCase>
{
};

TEST_P(DownloadMenuTest, ItemsFromTheCodecsText)
{
    // The case text is UTF-8 and is converted before parsing.
    EXPECT_EQ(Describe(DownloadMenuItems(wxString::FromUTF8(GetParam().text))), GetParam().items);
}

// The case names are already valid test names.
INSTANTIATE_TEST_SUITE_P(Texts, DownloadMenuTest, testing::ValuesIn(kDownloadCases),
                         [](const testing::TestParamInfo<DownloadCase>& instance)
                         { return std::string(instance.param.name); });

// An eleventh entry would take the identifier of Help (and later About): the menu ends with the
// tenth, and the separators between it and the first entry left out go too.
TEST(DownloadMenu, AtMostTenEntries)
{
    // Twelve entries, with a "sep" line after each of entries 10, 11 and 12. The menu must stop at
    // Entry10 and drop the separator that follows it.
    wxString text;
    for (int entry = 1; entry <= 12; ++entry)
        text << "Entry" << entry << "=http://e" << entry << ".example/\n"
             << (entry >= 10 ? "sep\n" : "");
    const std::vector<CodecMenuItem> items = DownloadMenuItems(text);
    const std::vector<wxString> addresses = DownloadAddresses(items);
    ASSERT_EQ(addresses.size(), size_t(kMaxDownloadEntries));
    EXPECT_EQ(addresses.back(), "http://e10.example/");
    EXPECT_FALSE(items.back().separator);
    EXPECT_EQ(items.back().name, "Entry10");

    // Ten entries and a closing separator stay as written.
    wxString ten;
    // Exactly ten entries drop nothing, so the trailing separator survives.
    for (int entry = 1; entry <= 10; ++entry)
        ten << "E" << entry << "=a" << entry << "\n";
    ten << "sep\n";
    EXPECT_TRUE(DownloadMenuItems(ten).back().separator);
}

TEST(DownloadMenu, AddressOfAnEntry)
{
    // An empty stored address and any index outside 0..1, including -1 and 2, all give an empty
    // string.
    const std::vector<wxString> addresses = {"http://a.example/", ""};
    EXPECT_EQ(DownloadAddressAt(addresses, 0), "http://a.example/");
    EXPECT_EQ(DownloadAddressAt(addresses, 1), "");
    EXPECT_EQ(DownloadAddressAt(addresses, 2), "");
    EXPECT_EQ(DownloadAddressAt(addresses, -1), "");
}
} // namespace
