#include "controls/exListCtrl.h"

#include <algorithm>

#include <wx/accel.h>
#include <wx/frame.h>
#include <wx/imaglist.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include "controls/ListColumns.h"
#include "engine/Resources.h"
#include "engine/gui/ResourceBitmap.h"
#include "platform/gui/ListHeaderHook.h"

wxDEFINE_EVENT(EVT_ROW_STATE, wxCommandEvent);
wxDEFINE_EVENT(EVT_ROW_STARTED, wxCommandEvent);
wxDEFINE_EVENT(EVT_ROW_FINISHED, wxCommandEvent);

const wxWindowID exListCtrl::ID_ROW_TIMER = wxWindow::NewControlId();
const wxWindowID exListCtrl::ID_ROW_STATE = wxWindow::NewControlId();

namespace
{
struct ColumnLayout
{
    const char* heading;
    int format;
};

constexpr ColumnLayout kColumns[exListCtrl::kColumnCount] = {
    {"", wxLIST_FORMAT_RIGHT},          {"Source File", wxLIST_FORMAT_LEFT},
    {"File Size", wxLIST_FORMAT_RIGHT}, {"File Duration", wxLIST_FORMAT_RIGHT},
    {"Time Used", wxLIST_FORMAT_RIGHT}, {"Time Left", wxLIST_FORMAT_RIGHT},
    {"Status", wxLIST_FORMAT_RIGHT},
};

// The texts each column shows whole at its first width: a size or its absence, a length,
// the times of the converting row, every state of a row. A range chosen in the decoder
// settings widens "File Duration" only when a row shows one.
const std::vector<const char*> kColumnSamples[exListCtrl::kColumnCount] = {
    {},
    {},
    {"Not available", "1023.99 MB"},
    {"00:00:00"},
    {"00:00:00", "99:99:99"},
    {"00:00:00", "99:99:99", "N/A"},
    {"Cancelled", "Failed", "Ready", "Over", "100.00%", "N/A"},
};
// The tick column holds a 16-pixel picture and its margins.
constexpr int kTickWidth = 20;
// The columns that give up width, in proportion, so a narrow list keeps a file name's worth
// of "Source File" and the status in view.
const std::vector<int> kYieldingColumns = {exListCtrl::kSizeColumn, exListCtrl::kDurationColumn,
                                           exListCtrl::kTimeUsedColumn,
                                           exListCtrl::kTimeLeftColumn};
// The generic list's cell margins (4 pixels either side and a spare), the header's around
// its heading (5 either side and the divider), and the characters a file name keeps in a
// narrow list and at the least.
constexpr int kCellMargin = 10;
constexpr int kHeaderMargin = 12;
constexpr int kMinSourceChars = 12;
constexpr int kSourceFloorChars = 4;

constexpr const char* kImageMembers[] = {"listuncheck.png", "listcheck.png", "ana1.png", "ana2.png",
                                         "ana3.png"};

// A fully transparent square, standing in for a picture the archive lacks so the image
// indexes keep their meaning.
wxBitmap BlankImage(int size)
{
    wxImage image(size, size);
    image.InitAlpha();
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image.SetAlpha(x, y, 0);
    return wxBitmap(image);
}

wxBitmap ScaledTo(const wxBitmap& bitmap, int size)
{
    if (!bitmap.IsOk())
        return BlankImage(size);
    return wxBitmap(bitmap.ConvertToImage().Scale(size, size, wxIMAGE_QUALITY_NORMAL));
}

bool IsAcceleratorOf(const wxMenuItem& item, const wxKeyEvent& event)
{
    // An entry whose label names no key GTK knows ("SpaceBar") has none.
    const std::unique_ptr<wxAcceleratorEntry> accel(item.GetAccel());
    if (!accel)
        return false;
    constexpr int kModifiers = wxACCEL_ALT | wxACCEL_CTRL | wxACCEL_SHIFT;
    const int pressed = (event.AltDown() ? wxACCEL_ALT : 0) |
                        (event.ControlDown() ? wxACCEL_CTRL : 0) |
                        (event.ShiftDown() ? wxACCEL_SHIFT : 0);
    return accel->GetKeyCode() == event.GetKeyCode() && (accel->GetFlags() & kModifiers) == pressed;
}

wxMenuItem* FindAcceleratedItem(const wxMenu& menu, const wxKeyEvent& event)
{
    for (wxMenuItem* item : menu.GetMenuItems())
    {
        if (item->IsSeparator())
            continue;
        if (const wxMenu* sub = item->GetSubMenu())
        {
            if (wxMenuItem* found = FindAcceleratedItem(*sub, event))
                return found;
        }
        else if (IsAcceleratorOf(*item, event))
        {
            return item;
        }
    }
    return nullptr;
}
} // namespace

exListCtrl::exListCtrl(wxWindow* parent, const wxString& name, wxWindowID id, long style)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, style, wxDefaultValidator, name),
      m_timer(this, ID_ROW_TIMER), m_resizeCursor(wxCURSOR_SIZEWE)
{
    // The column widths suit an 8-point interface font; GTK's larger default would cut the
    // live texts ("00:00:00", "100.00%") short.
    wxFont font = GetFont();
    font.SetPointSize(8);
    SetFont(font);
    // The headings take the rows' font too, so the columns sized from it show them whole.
    if (wxWindow* header = FindHeaderWindow())
        header->SetFont(font);
    for (int column = 0; column < kColumnCount; ++column)
    {
        const ColumnLayout& layout = kColumns[column];
        const wxString heading = *layout.heading ? wxGetTranslation(layout.heading) : wxString();
        InsertColumn(column, heading, layout.format, kTickWidth);
    }
    m_wanted.assign(kColumnCount, 0);
    m_textWidths.assign(kColumnCount, 0);
    for (int column = 0; column < kColumnCount; ++column)
    {
        m_wanted[column] = DefaultWidth(column);
        SetColumnWidth(column, m_wanted[column]);
    }
    CreateImageList(16);

    Bind(wxEVT_LIST_COL_BEGIN_DRAG, &exListCtrl::OnColBeginDrag, this);
    Bind(wxEVT_LIST_COL_DRAGGING, &exListCtrl::OnColDragging, this);
    Bind(wxEVT_LIST_COL_END_DRAG, &exListCtrl::OnColEndDrag, this);

    if (wxWindow* header = FindHeaderWindow())
        m_headerHook = std::make_unique<ListHeaderHook>(header, [this](wxMouseEvent& event)
                                                        { return OnHeaderMouse(event); });
    GetTargetWindow()->Bind(wxEVT_PAINT, &exListCtrl::OnRowsPaint, this);
}

exListCtrl::~exListCtrl()
{
    GetTargetWindow()->Unbind(wxEVT_PAINT, &exListCtrl::OnRowsPaint, this);
    m_headerHook.reset();
    if (m_timer.IsRunning())
        m_timer.Stop();
    Unbind(wxEVT_LIST_COL_BEGIN_DRAG, &exListCtrl::OnColBeginDrag, this);
    Unbind(wxEVT_LIST_COL_DRAGGING, &exListCtrl::OnColDragging, this);
    Unbind(wxEVT_LIST_COL_END_DRAG, &exListCtrl::OnColEndDrag, this);
}

void exListCtrl::RowStarted(int row)
{
    wxCommandEvent started(EVT_ROW_STARTED, wxID_ANY);
    started.SetEventObject(this);
    started.SetInt(row);
    GetEventHandler()->ProcessEvent(started);
}

void exListCtrl::RowFinished(int result)
{
    wxCommandEvent finished(EVT_ROW_FINISHED, wxID_ANY);
    finished.SetEventObject(this);
    finished.SetInt(result);
    GetEventHandler()->ProcessEvent(finished);
}

void exListCtrl::CreateImageList(int size)
{
    if (size == 0)
        size = 16;
    wxBitmap pictures[std::size(kImageMembers)];
    for (size_t i = 0; i < std::size(kImageMembers); ++i)
        pictures[i] = LoadResBitmap(GetResPrefix(), wxGetTranslation(kImageMembers[i]));

    // Pictures of another size are scaled, since an image list holds one size only.
    auto* images = new wxImageList(size, size, true);
    for (const wxBitmap& picture : pictures)
        images->Add(picture.IsOk() && picture.GetSize() == wxSize(size, size)
                        ? picture
                        : ScaledTo(picture, size));
    AssignImageList(images, wxIMAGE_LIST_SMALL);
}

bool exListCtrl::IsChecked(long row) const
{
    if (!IsRow(row))
        return false;
    wxListItem item;
    item.SetId(row);
    item.SetMask(wxLIST_MASK_IMAGE);
    return GetItem(item) && item.GetImage() == kChecked;
}

void exListCtrl::UseListTextColour(long row)
{
    // wx's generic list cannot take a row's colour away again, so a row with one gets the
    // list's.
    if (IsRow(row) && GetItemTextColour(row).IsOk())
        SetItemTextColour(row, GetForegroundColour());
}

void exListCtrl::SetChecked(long row, bool checked)
{
    if (row == m_curRow || !IsRow(row))
        return;
    SetItemImage(row, checked ? kChecked : kUnchecked);
}

void exListCtrl::SetProgress(double value, int row)
{
    if (m_curRow < 0 || row != m_curRow || !IsRow(row))
        return;
    if (const auto text = m_times.SetProgress(value))
        SetItem(row, kStatusColumn, *text);
}

void exListCtrl::QueueRowState(int state)
{
    auto* event = new wxCommandEvent(EVT_ROW_STATE, ID_ROW_STATE);
    event->SetEventObject(this);
    event->SetInt(state);
    QueueEvent(event);
}

void exListCtrl::OnRowStarted(wxCommandEvent& event)
{
    StartRow(event.GetInt());
}

void exListCtrl::OnRowFinished(wxCommandEvent& event)
{
    FinishRow(m_curRow, event.GetInt());
}

void exListCtrl::StartRow(int row)
{
    // A start for a row the list does not hold (removed meanwhile) has nothing to show.
    if (!IsRow(row))
        return;
    EnsureVisible(row);
    m_curRow = row;
    m_animFrame = kFirstBusyFrame;
    m_startTime = std::chrono::steady_clock::now();
    m_times.Start();

    m_rowFont = GetItemFont(row);
    if (!m_rowFont.IsOk())
        m_rowFont = GetFont();
    wxFont bold = m_rowFont;
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    SetItemFont(row, bold);

    SetItem(row, kTimeUsedColumn, "00:00:00");
    UseListTextColour(row);
    QueueRowState(0);
}

void exListCtrl::FinishRow(int row, int result)
{
    m_curRow = -1;
    if (!IsRow(row))
        return;

    switch (result)
    {
    case kRowDone:
        UseListTextColour(row);
        SetItem(row, kTimeLeftColumn, wxGetTranslation("00:00:00"));
        SetItem(row, kStatusColumn, wxGetTranslation("Over"));
        SetItemImage(row, kUnchecked);
        break;
    case kRowCancelled:
        SetItemTextColour(row, wxColour(0, 0, 128));
        SetItem(row, kTimeUsedColumn, wxString());
        SetItem(row, kTimeLeftColumn, wxString());
        SetItem(row, kStatusColumn, wxGetTranslation("Cancelled"));
        SetItemImage(row, kChecked);
        break;
    case kRowFailed:
        SetItemTextColour(row, wxColour(255, 0, 0));
        SetItem(row, kTimeUsedColumn, wxString());
        SetItem(row, kTimeLeftColumn, wxString());
        SetItem(row, kStatusColumn, "Failed");
        SetItemImage(row, kUnchecked);
        break;
    default:
        break;
    }

    wxFont normal = m_rowFont.IsOk() ? m_rowFont : GetFont();
    normal.SetWeight(wxFONTWEIGHT_NORMAL);
    SetItemFont(row, normal);
    m_times.Finish();
    QueueRowState(1);
}

void exListCtrl::OnRowState(wxCommandEvent& event)
{
    switch (event.GetInt())
    {
    case 0:
        if (m_curRow >= 0)
            m_timer.Start(kTickMs, wxTIMER_CONTINUOUS);
        break;
    case 1:
        if (m_timer.IsRunning())
            m_timer.Stop();
        break;
    default:
        break;
    }
}

int64_t exListCtrl::ElapsedMicros() const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 m_startTime)
        .count();
}

void exListCtrl::OnTimer(wxTimerEvent&)
{
    if (m_curRow < 0 || !IsRow(m_curRow))
        return;
    SetItemImage(m_curRow, m_animFrame);
    m_animFrame = m_animFrame >= kLastBusyFrame ? kFirstBusyFrame : m_animFrame + 1;

    const int64_t elapsed = ElapsedMicros();
    SetItem(m_curRow, kTimeUsedColumn, ListRowTimes::TimeUsedText(elapsed));
    if (const auto left = m_times.TimeLeftText(elapsed))
        SetItem(m_curRow, kTimeLeftColumn, *left);
}

std::vector<int> exListCtrl::ColumnWidths() const
{
    std::vector<int> widths(GetColumnCount());
    for (int column = 0; column < int(widths.size()); ++column)
        widths[column] = GetColumnWidth(column);
    return widths;
}

int exListCtrl::DefaultWidth(int column) const
{
    if (column <= kTickColumn || column >= kColumnCount)
        return kTickWidth;
    // The heading is drawn in the header's own font, the cells in the list's.
    int width = 0;
    const wxWindow* header = FindHeaderWindow();
    if (*kColumns[column].heading)
        width = (header ? header : static_cast<const wxWindow*>(this))
                    ->GetTextExtent(wxGetTranslation(kColumns[column].heading))
                    .x +
                kHeaderMargin;
    for (const char* text : kColumnSamples[column])
        width = std::max(width, TextWidth(wxGetTranslation(text)));
    return width;
}

int exListCtrl::TextWidth(const wxString& text) const
{
    return GetTextExtent(text).x + kCellMargin;
}

int exListCtrl::MinSourceWidth() const
{
    return kMinSourceChars * GetCharWidth();
}

int exListCtrl::WantedWidth(int column) const
{
    if (column < 0 || column >= int(m_wanted.size()))
        return 0;
    return column == kSourceColumn ? GetColumnWidth(column) : m_wanted[column];
}

void exListCtrl::SetWantedWidth(int column, int width)
{
    if (column < 0 || column >= int(m_wanted.size()) || width < 0)
        return;
    m_wanted[column] = width;
    SetColumnWidth(column, width);
}

void exListCtrl::ShowTextWhole(long row, int column, const wxString& text)
{
    SetItem(row, column, text);
    if (column == kSourceColumn || column <= kTickColumn || column >= int(m_wanted.size()))
        return;
    // Widened for as long as the program runs, but not for the settings: the text may go.
    const int width = TextWidth(text);
    if (width > std::max(m_wanted[column], m_textWidths[column]))
    {
        m_textWidths[column] = width;
        FitSourceColumn();
    }
}

void exListCtrl::FitSourceColumn()
{
    if (!m_autoFit || GetColumnCount() <= kSourceColumn)
        return;
    // Rows and header share the client width; the vertical scroll bar lies outside it.
    const int client = GetClientSize().x;
    std::vector<int> wanted = m_wanted;
    for (size_t column = 0; column < wanted.size(); ++column)
        wanted[column] = std::max(wanted[column], m_textWidths[column]);
    std::vector<int> widths =
        ListColumns::FitColumns(client, wanted, kSourceColumn, MinSourceWidth(),
                                kSourceFloorChars * GetCharWidth(), kYieldingColumns);
    widths[kSourceColumn] =
        ListColumns::FittedWidth(client, widths, kSourceColumn, widths[kSourceColumn]);
    for (int column = kSourceColumn; column < GetColumnCount(); ++column)
        if (widths[column] != GetColumnWidth(column))
            SetColumnWidth(column, widths[column]);
    ShowHorizontalScrollBarWhenNeeded();
}

void exListCtrl::ShowHorizontalScrollBarWhenNeeded()
{
    const bool fit = ListColumns::ColumnsFit(GetClientSize().x, ColumnWidths());
    ShowScrollbars(fit ? wxSHOW_SB_NEVER : wxSHOW_SB_DEFAULT, wxSHOW_SB_DEFAULT);
}

void exListCtrl::OnSize(wxSizeEvent& event)
{
    if (!m_fitting && !m_colDragging && GetColumnCount() > 4)
    {
        m_fitting = true;
        FitSourceColumn();
        m_fitting = false;
    }
    event.Skip();
}

wxWindow* exListCtrl::FindHeaderWindow() const
{
    // wx's generic list control has two children of its own: the rows window, which it
    // scrolls, and the header above it.
    for (wxWindow* child : GetChildren())
        if (child != GetTargetWindow())
            return child;
    return nullptr;
}

void exListCtrl::OnRowsPaint(wxPaintEvent& event)
{
    event.Skip();
    // The generic list scrolls its rows sideways by the wheel without repainting the header,
    // which then shows its headings where the rows were; it follows whenever the rows moved.
    int viewX = 0;
    GetViewStart(&viewX, nullptr);
    if (viewX == m_headerViewX)
        return;
    m_headerViewX = viewX;
    if (wxWindow* header = FindHeaderWindow())
        header->Refresh();
}

int exListCtrl::HeaderToList(int x) const
{
    int unscrolled = x;
    CalcUnscrolledPosition(x, 0, &unscrolled, nullptr);
    return unscrolled;
}

int exListCtrl::HitTestDividerAt(int x) const
{
    return ListColumns::DividerNearest(HeaderToList(x), ColumnWidths());
}

int exListCtrl::HitTestDivider()
{
    return HitTestDividerAt(ScreenToClient(wxGetMousePosition()).x);
}

bool exListCtrl::OnHeaderMouse(wxMouseEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_RIGHT_DOWN)
        m_menuShownForInput = false;
    // The header makes a resized column reach to the pointer, wherever on the divider it was
    // pressed, so a mere click would move the divider by a pixel or two: the header is shown
    // the pointer as if it had been pressed right on the divider, and the column changes by
    // the distance dragged.
    if (type == wxEVT_LEFT_DOWN)
    {
        m_grabOffset = 0;
        const int x = HeaderToList(event.GetX());
        const std::vector<int> widths = ColumnWidths();
        const int under = ListColumns::DividerUnder(x, widths);
        if (under > kTickColumn && event.GetY() < ListColumns::kDividerGrabHeight)
        {
            int edge = 0;
            for (int column = 0; column <= under; ++column)
                edge += widths[column];
            m_grabOffset = x - edge;
            event.m_x -= m_grabOffset;
        }
        return false;
    }
    if ((type == wxEVT_MOTION && m_colDragging) || type == wxEVT_LEFT_UP)
    {
        event.m_x -= m_grabOffset;
        if (type == wxEVT_LEFT_UP)
            m_grabOffset = 0;
        return false;
    }
    if (type == wxEVT_MOTION && !m_colDragging)
    {
        // The cursor is decided here, never by the header: the first column's divider must
        // not offer a resize, the others where the header would start one.
        const int nearest = HitTestDividerAt(event.GetX());
        const bool onDivider =
            event.GetY() < ListColumns::kDividerGrabHeight &&
            ListColumns::DividerUnder(HeaderToList(event.GetX()), ColumnWidths()) >= 0;
        m_headerHook->Header()->SetCursor(nearest > 0 && onDivider ? m_resizeCursor
                                                                   : *wxSTANDARD_CURSOR);
        return true;
    }
    if (type == wxEVT_LEFT_DCLICK)
    {
        if (GetItemCount() == 0)
            return true;
        // The first click of the pair began a resize whose new width the header applies at
        // idle time; apply it now, so it cannot undo what the double-click does.
        m_headerHook->Header()->OnInternalIdle();
        const int nearest = HitTestDividerAt(event.GetX());
        if (nearest == 0)
            return true;
        if (nearest == kSourceColumn)
        {
            FitSourceColumn();
            return true;
        }
        // Elsewhere a double-click on a divider sizes that column to its contents.
        const int under = ListColumns::DividerUnder(HeaderToList(event.GetX()), ColumnWidths());
        if (under > kTickColumn && event.GetY() < ListColumns::kDividerGrabHeight)
        {
            SetColumnWidth(under, wxLIST_AUTOSIZE);
            m_wanted[under] = GetColumnWidth(under);
            ShowHorizontalScrollBarWhenNeeded();
        }
        return true;
    }
    return false;
}

void exListCtrl::OnColBeginDrag(wxListEvent& event)
{
    if (event.GetColumn() == kTickColumn)
    {
        event.Veto();
        return;
    }
    m_colDragging = true;
    event.Skip();
}

void exListCtrl::OnColDragging(wxListEvent& event)
{
    event.Skip();
}

void exListCtrl::OnColEndDrag(wxListEvent& event)
{
    m_colDragging = false;
    // The header applies the column's new width once this event is done with; the user's
    // width is the one the column keeps.
    const int column = event.GetColumn();
    CallAfter(
        [this, column]
        {
            if (column > kSourceColumn && column < int(m_wanted.size()))
                m_wanted[column] = GetColumnWidth(column);
            ShowHorizontalScrollBarWhenNeeded();
        });
    event.Skip();
}

bool exListCtrl::RunMenuAccelerator(const wxKeyEvent& event)
{
    auto* frame = wxDynamicCast(wxGetTopLevelParent(this), wxFrame);
    wxMenuBar* bar = frame ? frame->GetMenuBar() : nullptr;
    if (!bar)
        return false;
    wxMenuItem* item = nullptr;
    {
        wxLogNull quiet;
        for (size_t menu = 0; menu < bar->GetMenuCount() && !item; ++menu)
            item = FindAcceleratedItem(*bar->GetMenu(menu), event);
    }
    if (!item)
        return false;
    // The entry's state is brought up to date first, as opening its menu would; a disabled
    // entry takes the key and does nothing.
    item->GetMenu()->UpdateUI(frame->GetEventHandler());
    frame->ProcessCommand(item);
    return true;
}

void exListCtrl::OnKeyDown(wxKeyEvent& event)
{
    m_menuShownForInput = false;
    // The menus' keys come first: wx's generic list takes Ctrl with the arrows, Home and End
    // to move its focus outline, and GTK would hand the menus only what the list left.
    if (RunMenuAccelerator(event))
        return;
    if (GetItemCount() == 0)
    {
        event.Skip();
        return;
    }
    const int key = event.GetKeyCode();
    if (key == WXK_SPACE)
    {
        for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
             row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
            if (row != m_curRow)
                SetItemImage(row, IsChecked(row) ? kUnchecked : kChecked);
        return;
    }
    if (key == 'A' || key == 'a')
    {
        if (event.ControlDown())
            for (long row = 0; row < GetItemCount(); ++row)
                SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        return;
    }
    event.Skip();
}

void exListCtrl::OnLeftDown(wxMouseEvent& event)
{
    int flags = 0;
    const long row = HitTest(event.GetPosition(), flags);
    if (row >= 0 && row != m_curRow && (flags & wxLIST_HITTEST_ONITEMICON))
    {
        SetItemImage(row, IsChecked(row) ? kUnchecked : kChecked);
        return;
    }
    // wx's generic list keeps the old selection on a plain click once Ctrl with an arrow key
    // has moved its focus outline; a plain click selects the clicked row alone.
    if (row >= 0 && !event.ControlDown() && !event.ShiftDown())
        SelectOnly(row);
    event.Skip();
}

void exListCtrl::SelectOnly(long row)
{
    for (long other = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); other >= 0;
         other = GetNextItem(other, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    {
        if (other != row)
            SetItemState(other, 0, wxLIST_STATE_SELECTED);
    }
}

void exListCtrl::OnRightDown(wxMouseEvent& event)
{
    m_menuShownForInput = false;
    event.Skip();
}

void exListCtrl::OnContextMenu(wxContextMenuEvent&)
{
    if (!m_popupMenu || m_menuShownForInput)
        return;
    m_menuShownForInput = true;
    PopupMenu(m_popupMenu);
}

long exListCtrl::GetNextItem(long item, int geometry, int state) const
{
    if (geometry != wxLIST_NEXT_ABOVE)
        return wxListCtrl::GetNextItem(item, geometry, state);
    for (long row = std::min<long>(item, GetItemCount()) - 1; row >= 0; --row)
        if (state == wxLIST_STATE_DONTCARE || (GetItemState(row, state) & state))
            return row;
    return -1;
}

bool exListCtrl::DeleteItem(long item)
{
    if (!IsRow(item))
        return false;
    if ((GetItemState(item, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED))
    {
        wxListEvent deselected(wxEVT_LIST_ITEM_DESELECTED, GetId());
        deselected.SetEventObject(this);
        deselected.m_itemIndex = item;
        deselected.m_item.SetId(item);
        GetEventHandler()->ProcessEvent(deselected);
    }
    return wxListCtrl::DeleteItem(item);
}

// clang-format off
wxBEGIN_EVENT_TABLE(exListCtrl, wxListCtrl)
    EVT_SIZE(exListCtrl::OnSize)
    EVT_KEY_DOWN(exListCtrl::OnKeyDown)
    EVT_LEFT_DOWN(exListCtrl::OnLeftDown)
    EVT_RIGHT_DOWN(exListCtrl::OnRightDown)
    EVT_TIMER(exListCtrl::ID_ROW_TIMER, exListCtrl::OnTimer)
    EVT_CONTEXT_MENU(exListCtrl::OnContextMenu)
    wx__DECLARE_EVT1(EVT_ROW_STATE, exListCtrl::ID_ROW_STATE,
                     wxCommandEventHandler(exListCtrl::OnRowState))
    wx__DECLARE_EVT1(EVT_ROW_STARTED, wxID_ANY, wxCommandEventHandler(exListCtrl::OnRowStarted))
    wx__DECLARE_EVT1(EVT_ROW_FINISHED, wxID_ANY,
                     wxCommandEventHandler(exListCtrl::OnRowFinished))
wxEND_EVENT_TABLE()
