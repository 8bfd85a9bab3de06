// Dialog.cpp: the dialog engine: item layout and drawing, keys and mouse, the DN_ protocol,
// SendDlgMessage from any thread and DefDlgProc.
#include "ui/Dialog.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "../../host/FarColor.h"
#include "../../host/FarKeys.h"
#include "screen/Glyphs.h"
#include "ui/Help.h"
#include "ui/HotKey.h"
#include "ui/Palette.h"
#include "ui/TextContext.h"
#include "ui/Ui.h"

namespace lv {
namespace {

// Upper limit on how long tryClose waits for calls of other threads. A call that never returns can
// therefore delay the closing by two seconds but cannot block it for good.
constexpr auto kCloseWait = std::chrono::seconds(2);

struct ItemState {
  TFarDialogItem item{};  // Data holds the current text
  int drawnWidth = 0;     // columns the last draw covered, so a shorter text clears the rest
  int editCursor = 0;     // DI_EDIT: cursor, in characters
  // First character shown, as an index into the decoded text. paintItem moves it just far enough
  // to keep the cursor inside the field.
  int editScroll = 0;
};

class DialogWindow;

// One open dialog. Shared by the owner thread's loop, the handle registry and every thread
// that is inside SendDlgMessage for it, so it lives until the last of them lets go.
struct DialogState : std::enable_shared_from_this<DialogState> {
  // Key in gDialogs, and the value the procedure gets as its first argument. Other threads know
  // the dialog by this number and not by a pointer, so a late call after the close finds nothing.
  HANDLE32 handle = 0;
  FARWINDOWPROC proc = nullptr;
  intptr_t param = 0;
  DialogOptions options;
  // The thread that called runDialog and runs the window's loop. Entry, callProc, fixFocus and
  // DM_SETFOCUS treat it differently from every other thread.
  std::thread::id owner;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // as given, for re-centring
  // Zero until onOpen stores the window's layer, and paintItem draws nothing while it is zero. It
  // is atomic because callProc and paintItem read it without relying on the mutex.
  std::atomic<LayerId> layer{0};

  // drawMutex serialises painting into the layer (taken before `mutex`).
  std::mutex drawMutex;
  // mutex guards everything below.
  std::mutex mutex;
  std::condition_variable idleCv;  // inFlight reached 0
  // Sized once in runDialog and never grown or shrunk after that. An index checked under the lock
  // thus stays valid once the lock is released, although the item's flags and text may have
  // changed.
  std::vector<ItemState> items;
  // Index into items, or -1 when no item can take the focus. Code that uses it as an index has to
  // test for -1 first.
  int focus = -1;
  // Place on the screen. Item coordinates are relative to its top left corner, and absRect adds
  // the two.
  Rect rect;
  // Colour that a hidden item is cleared with. drawAll replaces it with the procedure's answer to
  // DN_CTLCOLORDIALOG.
  uint8_t background = 0x70;
  bool closing = false;  // DN_CLOSE under way: other threads are turned away
  bool closed = false;   // close accepted: no further message
  int inFlight = 0;      // calls of other threads inside the dialog
  Window* window = nullptr;  // while its loop runs

  bool isOwner() const { return std::this_thread::get_id() == owner; }
};

// gRegistryMutex guards gDialogs and gNextHandle.
std::mutex gRegistryMutex;
std::unordered_map<HANDLE32, std::shared_ptr<DialogState>> gDialogs;
HANDLE32 gNextHandle = 0x00D10000u;

// Returns a counted pointer, so the state outlives the registry lock even if runDialog erases the
// handle in the meantime. A null result means the handle is unknown or its dialog has ended.
std::shared_ptr<DialogState> lookup(HANDLE32 h) {
  std::lock_guard lock(gRegistryMutex);
  auto it = gDialogs.find(h);
  return it == gDialogs.end() ? nullptr : it->second;
}

// Admission of a call into the dialog; counts the calls of other threads.
class Entry {
 public:
  // While a close is being decided the owner still gets in, since the procedure may send messages
  // to its own dialog when it handles DN_CLOSE. Other threads are refused until the close is
  // either accepted or rejected.
  explicit Entry(DialogState& d) : d_(d) {
    std::lock_guard lock(d_.mutex);
    if (d_.closed || (d_.closing && !d_.isOwner())) return;
    ok_ = true;
    // The owner is not counted because it is the thread that waits in tryClose. If it counted
    // itself, a close started from inside one of its own calls would wait for a number that cannot
    // reach zero.
    if (!d_.isOwner()) {
      counted_ = true;
      ++d_.inFlight;
    }
  }
  ~Entry() {
    if (!counted_) return;
    std::lock_guard lock(d_.mutex);
    if (--d_.inFlight == 0) d_.idleCv.notify_all();
  }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  bool ok() const { return ok_; }

 private:
  DialogState& d_;
  bool ok_ = false;
  bool counted_ = false;
};

intptr_t defaultFor(DialogState* d, int32_t msg, int32_t p1, intptr_t p2);
intptr_t hostMessage(DialogState& d, int32_t msg, int32_t p1, intptr_t p2);

// Calls the dialog procedure on this thread, with no lock held.
intptr_t callProc(DialogState& d, int32_t msg, int32_t p1, intptr_t p2) {
  {
    // Checked again here although Entry has checked already, because a close may have begun
    // between the admission and this call. The lock ends with the block, since the procedure may
    // send messages that take the same non-recursive mutex.
    std::lock_guard lock(d.mutex);
    if (d.closed || (d.closing && !d.isOwner())) return 0;
  }
  ScopedTextContext context(d.layer.load());
  // With no procedure the dialog's defaults answer directly. The state is passed along, so DM_
  // messages still reach hostMessage.
  if (!d.proc) return defaultFor(&d, msg, p1, p2);
  return d.proc(d.handle, msg, p1, p2);
}

// ---- geometry (d.mutex held) ----

bool isBox(int type) { return type == DI_SINGLEBOX || type == DI_DOUBLEBOX; }

// The length is bounded by the array, so a text that fills Data without a terminating zero is
// still read correctly.
std::string itemText(const ItemState& s) {
  return std::string(s.item.Data, strnlen(s.item.Data, sizeof s.item.Data));
}

// Width in screen columns, not characters or bytes: a label of three characters that each take two
// columns counts as 6. Unless DIF_SHOWAMPERSAND is set, the mark of the hot key is not part of the
// parsed text.
int labelWidth(const TFarDialogItem& it) {
  std::string t(it.Data, strnlen(it.Data, sizeof it.Data));
  HotLabel l = parseHotLabel(t, it.Flags & DIF_SHOWAMPERSAND);
  int w = 0;
  for (char32_t c : l.text) w += charWidth(c);
  return w;
}

// Zero for both X2 and Y2 means that the text decides the size. Both have to be zero, so an item
// with only one of them at zero keeps its coordinates.
bool autoSized(const TFarDialogItem& it) { return it.X2 == 0 && it.Y2 == 0; }

// The span of a separator line: the first box whose rows include the given one, or the full dialog
// width if there is none. For a box from X1 = 3 to X2 = 56 the line starts at column 3 and is 54
// columns wide.
Rect boxAround(const DialogState& d, int row) {
  for (const ItemState& s : d.items)
    if (isBox(s.item.ItemType) && row >= s.item.Y1 && row <= s.item.Y2)
      return Rect{s.item.X1, s.item.Y1, s.item.X2 - s.item.X1 + 1, s.item.Y2 - s.item.Y1 + 1};
  return Rect{0, 0, d.rect.w, d.rect.h};
}

// The item's rectangle relative to the dialog.
Rect relRect(const DialogState& d, int i) {
  // The caller holds the mutex and passes a valid index. Nothing is checked here.
  const TFarDialogItem& it = d.items[static_cast<size_t>(i)].item;
  // X2 and Y2 are inclusive, hence the + 1: X1 = 5 and X2 = 14 make 10 columns. At least one cell
  // remains even when the coordinates are reversed, and the cases below replace the size where the
  // text decides it.
  Rect r{it.X1, it.Y1, std::max(1, it.X2 - it.X1 + 1), std::max(1, it.Y2 - it.Y1 + 1)};
  switch (it.ItemType) {
    case DI_TEXT:
      if (it.Flags & (DIF_SEPARATOR | DIF_SEPARATOR2)) {
        Rect box = boxAround(d, it.Y1);
        return Rect{box.x, it.Y1, box.w, 1};
      }
      if (autoSized(it) || it.X2 < it.X1) r.w = std::max(labelWidth(it), 1);
      if (it.Y2 < it.Y1) r.h = 1;
      return r;
    case DI_VTEXT:
      return Rect{it.X1, it.Y1, 1, std::max(labelWidth(it), 1)};
    case DI_BUTTON:
      if (autoSized(it) || it.X2 < it.X1)
        r.w = labelWidth(it) + ((it.Flags & DIF_NOBRACKETS) ? 0 : 4);
      r.h = 1;
      return r;
    case DI_CHECKBOX:
      r.w = labelWidth(it) + 4;
      r.h = 1;
      return r;
    case DI_EDIT:
      r.h = 1;
      return r;
    default:
      return r;
  }
}

Rect absRect(const DialogState& d, int i) {
  Rect r = relRect(d, i);
  r.x += d.rect.x;
  r.y += d.rect.y;
  return r;
}

// Decides where the focus may go by keyboard, mouse, hot key or message. Disabled and hidden items
// fail it, so fixFocus has to run after those flags change.
bool focusable(const ItemState& s) {
  const TFarDialogItem& it = s.item;
  if (it.Flags & (DIF_DISABLE | DIF_NOFOCUS | DIF_HIDDEN)) return false;
  return it.ItemType == DI_BUTTON || it.ItemType == DI_EDIT || it.ItemType == DI_CHECKBOX ||
         it.ItemType == DI_USERCONTROL;
}

int colorIndex(const DialogState& d, int normal, int warning) {
  return d.options.warning ? warning : normal;
}

// Packed default colours of an item: byte 0 text, 1 hot key, 2 focused, 3 focused hot key.
intptr_t defaultColours(const DialogState& d, int i) {
  const ItemState& s = d.items[static_cast<size_t>(i)];
  uint32_t f = s.item.Flags;
  auto c = [&](int n, int w) { return static_cast<intptr_t>(paletteColor(colorIndex(d, n, w))); };
  intptr_t text = c(COL_DIALOGTEXT, COL_WARNDIALOGTEXT);
  // Items without a focused look of their own keep the plain colours in the two focused bytes as
  // well.
  intptr_t hot = c(COL_DIALOGHIGHLIGHTTEXT, COL_WARNDIALOGHIGHLIGHTTEXT);
  intptr_t sel = text, selHot = hot;
  switch (s.item.ItemType) {
    case DI_SINGLEBOX:
    case DI_DOUBLEBOX:
      text = c(COL_DIALOGBOX, COL_WARNDIALOGBOX);
      hot = c(COL_DIALOGBOXTITLE, COL_WARNDIALOGBOXTITLE);
      break;
    case DI_BUTTON:
    case DI_CHECKBOX:
      text = c(COL_DIALOGBUTTON, COL_WARNDIALOGBUTTON);
      hot = c(COL_DIALOGHIGHLIGHTBUTTON, COL_WARNDIALOGHIGHLIGHTBUTTON);
      sel = c(COL_DIALOGSELECTEDBUTTON, COL_WARNDIALOGSELECTEDBUTTON);
      selHot = c(COL_DIALOGHIGHLIGHTSELECTEDBUTTON, COL_WARNDIALOGHIGHLIGHTSELECTEDBUTTON);
      break;
    case DI_EDIT:
      text = sel = c(COL_DIALOGEDIT, COL_DIALOGEDIT);
      break;
    default:
      break;
  }
  // The order matters: the disabled colour replaces all four, and an explicit DIF_SETCOLOR then
  // still wins for the two text bytes. The hot key bytes keep whatever was chosen before.
  if (f & DIF_DISABLE) text = hot = sel = selHot = c(COL_DIALOGDISABLED, COL_WARNDIALOGDISABLED);
  if ((f & DIF_SETCOLOR) && !isBox(s.item.ItemType)) text = sel = static_cast<intptr_t>(f & DIF_COLORMASK);
  if ((f & DIF_BOXCOLOR) && isBox(s.item.ItemType)) text = static_cast<intptr_t>(f & DIF_COLORMASK);
  // Text 0x70, hot key 0x7E, focused 0x2F and focused hot key 0x2E pack to 0x2E2F7E70. This value
  // goes through DN_CTLCOLORDLGITEM, and paintItem takes the answer apart in the same byte order.
  return text | (hot << 8) | (sel << 16) | (selHot << 24);
}

// ---- painting (drawMutex and mutex held; screen calls take the screen lock) ----

void paintLabel(Screen& s, LayerId layer, int x, int y, const HotLabel& l, uint8_t attr,
                uint8_t hotAttr, int maxWidth) {
  for (size_t k = 0; k < l.text.size(); ++k) {
    char32_t ch = l.text[k];
    int w = charWidth(ch);
    // Stops before a character that would cross the limit. With 5 columns left and characters two
    // columns wide, two are drawn and the fifth column is left alone.
    if (maxWidth < w) break;
    s.putChars(layer, x, y, &ch, 1, static_cast<int>(k) == l.hotIndex ? hotAttr : attr);
    x += w;
    maxWidth -= w;
  }
}

void paintItem(DialogState& d, int i, intptr_t colours) {
  Ui* ui = Ui::instance();
  LayerId layer = d.layer.load();
  // Messages can arrive before the window has its layer. The item's state is changed then as
  // usual, and the first full drawing shows it.
  if (!ui || !layer) return;
  Screen& s = ui->screen();
  ItemState& st = d.items[static_cast<size_t>(i)];
  const TFarDialogItem& it = st.item;
  Rect r = absRect(d, i);
  auto normal = static_cast<uint8_t>(colours & 0xFF);
  auto hot = static_cast<uint8_t>((colours >> 8) & 0xFF);
  auto sel = static_cast<uint8_t>((colours >> 16) & 0xFF);
  auto selHot = static_cast<uint8_t>((colours >> 24) & 0xFF);
  bool focused = i == d.focus;
  bool showAmp = it.Flags & DIF_SHOWAMPERSAND;
  std::string text = itemText(st);
  if (it.Flags & DIF_HIDDEN) {
    // A hidden box is not blanked, because its rectangle also covers the items inside the frame.
    // For other items the wider of the present and the last drawn width is cleared, so nothing
    // remains of a longer earlier text.
    if (!isBox(it.ItemType))
      s.fill(layer, Rect{r.x, r.y, std::max(r.w, st.drawnWidth), r.h}, U' ', d.background);
    st.drawnWidth = 0;
    return;
  }
  switch (it.ItemType) {
    case DI_SINGLEBOX:
    case DI_DOUBLEBOX: {
      // Indexes 0 to 3 are the corners in the order top left, top right, bottom left and bottom
      // right. Index 4 is the horizontal line and 5 the vertical one.
      const char32_t* c = it.ItemType == DI_DOUBLEBOX ? U"╔╗╚╝═║" : U"┌┐└┘─│";
      if (r.w >= 2 && r.h >= 2) {
        s.putCell(layer, r.x, r.y, c[0], normal);
        s.putCell(layer, r.right(), r.y, c[1], normal);
        s.putCell(layer, r.x, r.bottom(), c[2], normal);
        s.putCell(layer, r.right(), r.bottom(), c[3], normal);
        s.fill(layer, Rect{r.x + 1, r.y, r.w - 2, 1}, c[4], normal);
        s.fill(layer, Rect{r.x + 1, r.bottom(), r.w - 2, 1}, c[4], normal);
        s.fill(layer, Rect{r.x, r.y + 1, 1, r.h - 2}, c[5], normal);
        s.fill(layer, Rect{r.right(), r.y + 1, 1, r.h - 2}, c[5], normal);
      }
      if (!text.empty() && r.w > 4) {
        HotLabel l = parseHotLabel(" " + text + " ", showAmp);
        int w = 0;
        for (char32_t ch : l.text) w += charWidth(ch);
        // The title, with a space on either side, is cut to the width between the corners. In a
        // box 40 columns wide a padded title of 8 begins at offset (40 - 8) / 2 = 16.
        w = std::min(w, r.w - 2);
        paintLabel(s, layer, r.x + (r.w - w) / 2, r.y, l, hot, hot, w);
      }
      break;
    }
    case DI_TEXT: {
      HotLabel l = parseHotLabel(text, showAmp);
      if (it.Flags & (DIF_SEPARATOR | DIF_SEPARATOR2)) {
        Rect box = relRect(d, i);
        bool dbl = false;
        for (const ItemState& b : d.items)
          if (isBox(b.item.ItemType) && it.Y1 >= b.item.Y1 && it.Y1 <= b.item.Y2)
            dbl = b.item.ItemType == DI_DOUBLEBOX;
        char32_t line = (it.Flags & DIF_SEPARATOR2) ? U'═' : U'─';
        char32_t left = dbl ? ((it.Flags & DIF_SEPARATOR2) ? U'╠' : U'╟') : U'├';
        char32_t right = dbl ? ((it.Flags & DIF_SEPARATOR2) ? U'╣' : U'╢') : U'┤';
        uint8_t boxAttr = paletteColor(colorIndex(d, COL_DIALOGBOX, COL_WARNDIALOGBOX));
        int x0 = d.rect.x + box.x;
        s.fill(layer, Rect{x0, r.y, box.w, 1}, line, boxAttr);
        if (box.w >= 2) {
          s.putCell(layer, x0, r.y, left, boxAttr);
          s.putCell(layer, x0 + box.w - 1, r.y, right, boxAttr);
        }
        if (!l.text.empty()) {
          HotLabel padded = parseHotLabel(" " + text + " ", showAmp);
          int w = 0;
          for (char32_t ch : padded.text) w += charWidth(ch);
          paintLabel(s, layer, x0 + (box.w - w) / 2, r.y, padded, normal, hot, box.w);
        }
        break;
      }
      int w = 0;
      for (char32_t ch : l.text) w += charWidth(ch);
      int x = r.x;
      // With a fixed width the text can be centred and is cut at the field's edge. Otherwise the
      // field is as wide as the text, and there is nothing to centre in.
      bool fixedWidth = !autoSized(it) && it.X2 >= it.X1;
      if (fixedWidth && (it.Flags & DIF_CENTERTEXT)) x += std::max(0, (r.w - w) / 2);
      // If a text of 7 columns is followed by one of 4, drawnWidth is still 7 here, so all 7
      // columns are cleared before the 4 are drawn. After that drawnWidth becomes 4.
      int clear = std::max(st.drawnWidth, fixedWidth ? r.w : w);
      s.fill(layer, Rect{r.x, r.y, clear, 1}, U' ', normal);
      paintLabel(s, layer, x, r.y, l, normal, hot, fixedWidth ? r.w : w);
      st.drawnWidth = fixedWidth ? r.w : w;
      break;
    }
    case DI_VTEXT: {
      HotLabel l = parseHotLabel(text, showAmp);
      for (size_t k = 0; k < l.text.size(); ++k)
        s.putChars(layer, r.x, r.y + static_cast<int>(k), &l.text[k], 1, normal);
      break;
    }
    case DI_BUTTON: {
      HotLabel l = parseHotLabel(text, showAmp);
      bool brackets = !(it.Flags & DIF_NOBRACKETS);
      uint8_t a = focused ? sel : normal, h = focused ? selHot : hot;
      int x = r.x;
      if (brackets) x += s.putText(layer, x, r.y, "[ ", a);
      int w = 0;
      for (char32_t ch : l.text) w += charWidth(ch);
      paintLabel(s, layer, x, r.y, l, a, h, w);
      x += w;
      if (brackets) s.putText(layer, x, r.y, " ]", a);
      break;
    }
    case DI_CHECKBOX: {
      HotLabel l = parseHotLabel(text, showAmp);
      uint8_t a = focused ? sel : normal, h = focused ? selHot : hot;
      int x = r.x + s.putText(layer, r.x, r.y, it.Param.Selected ? "[x] " : "[ ] ", a);
      // The limit is large enough to have no effect. A check box always takes the width of its
      // label, as relRect computes it.
      paintLabel(s, layer, x, r.y, l, a, h, 1 << 20);
      break;
    }
    case DI_EDIT: {
      std::u32string t = fromUtf8(text);
      // A mouse click or a shorter new text can leave the cursor beyond the end, so it is brought
      // back before the scroll position is derived from it.
      if (st.editCursor > static_cast<int>(t.size())) st.editCursor = static_cast<int>(t.size());
      if (st.editCursor < st.editScroll) st.editScroll = st.editCursor;
      // Keeps the cursor in the last column when it runs out on the right. In a field of 10
      // columns with the cursor at 12 and no scroll, the scroll becomes 3 and the cursor appears
      // in column 9.
      if (st.editCursor - st.editScroll >= r.w) st.editScroll = st.editCursor - r.w + 1;
      s.fill(layer, r, U' ', normal);
      std::vector<char32_t> shown;
      for (size_t k = static_cast<size_t>(st.editScroll); k < t.size(); ++k)
        for (char32_t ch : toScreenChars(toUtf8(std::u32string(1, t[k])))) shown.push_back(ch);
      s.putChars(layer, r.x, r.y, shown.data(), static_cast<int>(shown.size()), normal, r.w);
      // Only the owner thread places the cursor. A redraw by another thread repaints the text and
      // leaves the cursor where it is.
      if (focused && d.isOwner())
        s.setCursor(layer, r.x + st.editCursor - st.editScroll, r.y, true);
      break;
    }
    default:  // DI_USERCONTROL: the procedure draws it; nothing is cleared
      break;
  }
}

bool overlaps(const Rect& a, const Rect& b) { return !a.intersect(b).empty(); }

// Draws one item: DN_CTLCOLORDLGITEM and DN_DRAWDLGITEM on this thread, then the host's
// painting, and the later items painted over it again.
void drawItem(DialogState& d, int i, bool repaintAbove) {
  intptr_t colours;
  TFarDialogItem copy;
  {
    std::lock_guard lock(d.mutex);
    if (i < 0 || i >= static_cast<int>(d.items.size())) return;
    colours = defaultColours(d, i);
    // The procedure gets a copy, because it runs without the lock. Changes it makes to the copy
    // are lost, since paintItem reads the item from the dialog; a procedure changes an item with
    // DM_ messages.
    copy = d.items[static_cast<size_t>(i)].item;
  }
  if (!(copy.Flags & DIF_HIDDEN)) {  // a hidden item is only cleared, without asking
    colours = callProc(d, DN_CTLCOLORDLGITEM, i, colours);
    // Zero means that the default painting is not wanted, for instance because the procedure has
    // drawn the item itself. callProc also gives zero once the dialog has closed, which ends the
    // drawing here too.
    if (callProc(d, DN_DRAWDLGITEM, i, reinterpret_cast<intptr_t>(&copy)) == 0) return;
  }
  std::lock_guard draw(d.drawMutex);
  std::lock_guard lock(d.mutex);
  // The dialog may have closed while the procedure ran without the lock, so this is tested again
  // before the layer is touched.
  if (d.closed) return;
  paintItem(d, i, colours);
  if (!repaintAbove) return;
  Rect r = relRect(d, i);
  for (int j = i + 1; j < static_cast<int>(d.items.size()); ++j) {
    const ItemState& s = d.items[static_cast<size_t>(j)];
    // The host does not know what a user control contains, so it cannot restore one here. The
    // other overlapping items are painted again in their default colours, without messages to the
    // procedure.
    if (s.item.ItemType == DI_USERCONTROL || isBox(s.item.ItemType)) continue;
    if (overlaps(r, relRect(d, j))) paintItem(d, j, defaultColours(d, j));
  }
}

void drawAll(DialogState& d) {
  uint8_t bg = paletteColor(colorIndex(d, COL_DIALOGTEXT, COL_WARNDIALOGTEXT));
  bg = static_cast<uint8_t>(callProc(d, DN_CTLCOLORDIALOG, 0, bg) & 0xFF);
  // A zero answer stops the whole drawing: no background, no items and no DN_DRAWDIALOGDONE.
  if (callProc(d, DN_DRAWDIALOG, 0, 0) == 0) return;
  size_t count;
  {
    std::lock_guard draw(d.drawMutex);
    std::lock_guard lock(d.mutex);
    if (d.closed) return;
    d.background = bg;
    count = d.items.size();
    if (Ui* ui = Ui::instance()) {
      ui->screen().fill(d.layer, d.rect, U' ', bg);
      // The cursor is switched off first and comes back only if a focused edit line is painted
      // below. Otherwise it would stay visible after the focus had moved to a button.
      ui->screen().setCursor(d.layer, 0, 0, false);
    }
    // The fill has just cleared the whole rectangle, so no item has old columns left to erase.
    for (ItemState& s : d.items) s.drawnWidth = 0;
  }
  // Items are drawn in index order, so later ones cover earlier ones anyway, and drawItem need not
  // repaint what lies above. No lock is held here, because drawItem calls the procedure.
  for (size_t i = 0; i < count; ++i) drawItem(d, static_cast<int>(i), false);
  callProc(d, DN_DRAWDIALOGDONE, 0, 0);
}

// A negative x1 or y1 asks for centring, and x2 or y2 is then the size and not a corner. On a
// screen of 80 columns, x1 = -1 and x2 = 60 give a width of 60 at column 10, while x1 = 5 and x2 =
// 64 give the same width at column 5.
Rect placeDialog(const DialogState& d, Size screen) {
  Rect r;
  r.w = d.x1 < 0 ? d.x2 : d.x2 - d.x1 + 1;
  r.h = d.y1 < 0 ? d.y2 : d.y2 - d.y1 + 1;
  r.w = std::max(r.w, 0);
  r.h = std::max(r.h, 0);
  r.x = d.x1 < 0 ? (screen.width - r.w) / 2 : d.x1;
  r.y = d.y1 < 0 ? (screen.height - r.h) / 2 : d.y1;
  return r;
}

// ---- focus, buttons, closing (owner thread) ----

void setFocus(DialogState& d, int to) {
  int from;
  {
    std::lock_guard lock(d.mutex);
    from = d.focus;
    if (to == from || to < 0 || to >= static_cast<int>(d.items.size()) ||
        !focusable(d.items[static_cast<size_t>(to)]))
      return;
  }
  if (from >= 0) {
    intptr_t r = callProc(d, DN_KILLFOCUS, from, 0);
    // The answer to DN_KILLFOCUS steers the change. A negative one, such as the default -1, lets
    // it go on, the old item's own index keeps the focus there, and another index sends it to that
    // item if it can take it.
    if (r >= 0 && r != from) {
      std::lock_guard lock(d.mutex);
      if (r < static_cast<intptr_t>(d.items.size()) && focusable(d.items[static_cast<size_t>(r)]))
        to = static_cast<int>(r);
    } else if (r == from) {
      return;
    }
  }
  {
    std::lock_guard lock(d.mutex);
    d.focus = to;
  }
  if (Ui* ui = Ui::instance()) ui->screen().setCursor(d.layer, 0, 0, false);
  // The index is stored before the drawing because paintItem compares with d.focus to choose the
  // colours. The old item loses its focused look and the new one gains it.
  if (from >= 0) drawItem(d, from, true);
  drawItem(d, to, true);
  callProc(d, DN_GOTFOCUS, to, 0);
}

// Moves the focus off an item that can no longer have it.
void fixFocus(DialogState& d) {
  int next = -1;
  {
    std::lock_guard lock(d.mutex);
    int n = static_cast<int>(d.items.size());
    if (d.focus >= 0 && d.focus < n && focusable(d.items[static_cast<size_t>(d.focus)])) return;
    for (int k = 1; k <= n; ++k) {
      // Searches forward from the present item and wraps around: with four items and the focus on
      // 2 the order is 3, 0, 1, 2.
      int j = ((d.focus < 0 ? 0 : d.focus) + k) % n;
      if (focusable(d.items[static_cast<size_t>(j)])) {
        next = j;
        break;
      }
    }
    if (next < 0) d.focus = -1;
  }
  if (next >= 0) {
    if (d.isOwner()) {
      setFocus(d, next);
    } else {
      // A thread other than the owner moves the focus silently. Both items are redrawn, but
      // DN_KILLFOCUS and DN_GOTFOCUS are not sent.
      int old;
      {
        std::lock_guard lock(d.mutex);
        old = d.focus;
        d.focus = next;
      }
      if (old >= 0) drawItem(d, old, true);
      drawItem(d, next, true);
    }
  }
}

void moveFocus(DialogState& d, int step) {
  int target = -1;
  {
    std::lock_guard lock(d.mutex);
    int n = static_cast<int>(d.items.size());
    if (n == 0) return;
    // With no focus yet, the start is chosen so that the first step lands on item 0 going forward
    // and on the last item going back.
    int start = d.focus < 0 ? (step > 0 ? n - 1 : 0) : d.focus;
    for (int k = 1; k <= n; ++k) {
      // The second modulo is needed because C++ keeps the sign of the dividend. With n = 4, start
      // = 1, step = -1 and k = 2 the sum is -1, its remainder is -1, and adding 4 gives item 3.
      int j = ((start + step * k) % n + n) % n;
      if (focusable(d.items[static_cast<size_t>(j)])) {
        target = j;
        break;
      }
    }
  }
  if (target >= 0) setFocus(d, target);
}

void tryClose(DialogState& d, int code);

void pressButton(DialogState& d, int i) {
  uint32_t flags;
  int type;
  {
    std::lock_guard lock(d.mutex);
    if (i < 0 || i >= static_cast<int>(d.items.size())) return;
    flags = d.items[static_cast<size_t>(i)].item.Flags;
    type = d.items[static_cast<size_t>(i)].item.ItemType;
    if (flags & DIF_DISABLE) return;
    if (type == DI_CHECKBOX) {
      int32_t& sel = d.items[static_cast<size_t>(i)].item.Param.Selected;
      // The new state is stored and drawn before DN_BTNCLICK, so the procedure finds the box
      // already switched. Its answer cannot undo the change; it has to send DM_SETCHECK for that.
      sel = sel ? 0 : 1;
    }
  }
  if (type == DI_CHECKBOX) {
    drawItem(d, i, true);
    int32_t now;
    {
      // Read again because drawItem calls the procedure, which may have changed the state in the
      // meantime.
      std::lock_guard lock(d.mutex);
      now = d.items[static_cast<size_t>(i)].item.Param.Selected;
    }
    callProc(d, DN_BTNCLICK, i, now);
    return;
  }
  if (type != DI_BUTTON) return;
  intptr_t r = callProc(d, DN_BTNCLICK, i, 0);
  // A button closes the dialog with its own index as the result unless the procedure answers
  // non-zero or the button carries DIF_BTNNOCLOSE. The default answer is 0, so a plain button
  // closes.
  if (r == 0 && !(flags & DIF_BTNNOCLOSE)) tryClose(d, i);
}

void showHelp(DialogState& d) {
  // A local copy, since the procedure gets a pointer to it and may return that same pointer. It
  // has to live until the answer has been copied into chosen.
  std::string topic = d.options.helpTopic;
  intptr_t r = callProc(d, DN_HELP, 0, reinterpret_cast<intptr_t>(topic.c_str()));
  if (r == 0) return;
  std::string chosen = reinterpret_cast<const char*>(r);
  showPluginHelp(d.options.pluginNumber, chosen);
}

int hotKeyItem(DialogState& d, int key) {
  std::lock_guard lock(d.mutex);
  bool focusOnEdit = d.focus >= 0 && d.items[static_cast<size_t>(d.focus)].item.ItemType == DI_EDIT;
  for (int i = 0; i < static_cast<int>(d.items.size()); ++i) {
    const TFarDialogItem& it = d.items[static_cast<size_t>(i)].item;
    // Boxes, disabled and hidden items have nothing to activate, and with DIF_SHOWAMPERSAND an
    // ampersand is ordinary text. If several items share a key, the lowest index wins.
    if (isBox(it.ItemType) || (it.Flags & (DIF_DISABLE | DIF_HIDDEN | DIF_SHOWAMPERSAND))) continue;
    HotLabel l = parseHotLabel(std::string(it.Data, strnlen(it.Data, sizeof it.Data)));
    if (matchesHotKey(key, l.hot, !focusOnEdit)) return i;
  }
  return -1;
}

void activateHotKey(DialogState& d, int i, int key) {
  if (callProc(d, DN_HOTKEY, i, key) == 0) return;
  int type, target = i;
  {
    std::lock_guard lock(d.mutex);
    type = d.items[static_cast<size_t>(i)].item.ItemType;
    if (type == DI_TEXT || type == DI_VTEXT) {  // a label gives the focus to the next item
      target = -1;
      for (int j = i + 1; j < static_cast<int>(d.items.size()); ++j)
        if (focusable(d.items[static_cast<size_t>(j)])) {
          target = j;
          break;
        }
    }
  }
  if (target < 0) return;
  setFocus(d, target);
  // The type is that of the item whose key was pressed. A label in front of a button therefore
  // moves the focus to the button without pressing it.
  if (type == DI_BUTTON || type == DI_CHECKBOX) pressButton(d, target);
}

// Returns true when the edit line has used the key, even if nothing changed, as with Left at the
// start of the text. That keeps onKey from taking the arrow keys as focus movement while an edit
// line is focused.
bool editKey(DialogState& d, int key) {
  bool changed = false, handled = true;
  int i;
  {
    std::lock_guard lock(d.mutex);
    i = d.focus;
    if (i < 0 || d.items[static_cast<size_t>(i)].item.ItemType != DI_EDIT) return false;
    ItemState& st = d.items[static_cast<size_t>(i)];
    bool readOnly = st.item.Flags & DIF_READONLY;
    std::u32string t = fromUtf8(itemText(st));
    int& cur = st.editCursor;
    cur = std::clamp(cur, 0, static_cast<int>(t.size()));
    switch (key) {
      case KEY_LEFT: cur = std::max(0, cur - 1); break;
      case KEY_RIGHT: cur = std::min(static_cast<int>(t.size()), cur + 1); break;
      case KEY_HOME: cur = 0; break;
      case KEY_END: cur = static_cast<int>(t.size()); break;
      case KEY_BS:
        if (readOnly || cur == 0) break;
        t.erase(static_cast<size_t>(cur - 1), 1);
        --cur;
        changed = true;
        break;
      case KEY_DEL:
        if (readOnly || cur >= static_cast<int>(t.size())) break;
        t.erase(static_cast<size_t>(cur), 1);
        changed = true;
        break;
      default:
        if (!readOnly && key >= 0x20 && key < KEY_NONE && (key & KEY_MODIFIER_MASK) == 0 &&
            key < EXTENDED_KEY_BASE) {
          std::u32string next = t;
          next.insert(static_cast<size_t>(cur), 1, static_cast<char32_t>(key));
          // The limit is in bytes of UTF-8 and leaves room for the terminating zero. A character
          // that no longer fits is ignored, and the key still counts as handled.
          if (toUtf8(next).size() < sizeof st.item.Data) {
            t = std::move(next);
            ++cur;
            changed = true;
          }
        } else {
          handled = false;
        }
    }
    if (changed) {
      std::string u = toUtf8(t);
      std::memset(st.item.Data, 0, sizeof st.item.Data);
      std::memcpy(st.item.Data, u.data(), u.size());
    }
  }
  if (handled) drawItem(d, i, false);
  // Sent after the lock is released and the field redrawn, so the procedure can read the new text
  // with DM_GETTEXT. Cursor movement alone does not send it.
  if (changed) callProc(d, DN_EDITCHANGE, i, 0);
  return handled;
}

// Asks the procedure with DN_CLOSE and ends the loop only on a non-zero answer; with zero the
// dialog goes on and other threads are admitted again. A second attempt made while one is under
// way is ignored, so a procedure that closes again from DN_CLOSE does not recurse.
void tryClose(DialogState& d, int code) {
  {
    std::unique_lock lock(d.mutex);
    if (d.closed || d.closing) return;
    d.closing = true;
    // Calls of other threads finish first (their nested calls are turned away meanwhile), so
    // the procedure sees no message after it accepted the close.
    d.idleCv.wait_for(lock, kCloseWait, [&] { return d.inFlight == 0; });
  }
  intptr_t r = callProc(d, DN_CLOSE, code, 0);
  Window* w = nullptr;
  {
    std::lock_guard lock(d.mutex);
    d.closing = false;
    if (r != 0) {
      // Set under the same lock that clears closing, so no thread can slip in between the two
      // states. From here on callProc and Entry turn everyone away, the owner included.
      d.closed = true;
      w = d.window;
    }
  }
  // Called after the lock is released. The code given here is what the window is closed with: a
  // button's index, -1 for Esc, or the value passed with DM_CLOSE.
  if (w) w->close(code);
}

class DialogWindow : public Window {
 public:
  // The base class is initialised before d_, so reading d->rect comes before the pointer is moved
  // away. The rectangle has to be computed before the window is built.
  explicit DialogWindow(std::shared_ptr<DialogState> d)
      : Window(WTYPE_DIALOG, Placement::Fixed, d->rect), d_(std::move(d)) {
    setShadow(d_->options.shadow);
    setAcceptsPluginText(true);
  }

  void onOpen() override {
    // Comes before DN_INITDIALOG because the procedure may already send messages that draw, and
    // those need the layer.
    d_->layer = layer();
    int focus;
    {
      std::lock_guard lock(d_->mutex);
      focus = d_->focus;
    }
    callProc(*d_, DN_INITDIALOG, focus, d_->param);
  }

  void onDraw() override { drawAll(*d_); }

  // A key passes through fixed stages: the procedure as DN_KEY, the focused edit line, the
  // dialog's own keys, and last the hot keys. The first stage that uses it ends the chain, so a
  // procedure can override even Esc.
  bool onKey(int key) override {
    DialogState& d = *d_;
    int focus, type = -1;
    {
      std::lock_guard lock(d.mutex);
      if (d.closed) return true;
      focus = d.focus;
      if (focus >= 0) type = d.items[static_cast<size_t>(focus)].item.ItemType;
    }
    if (type != DI_EDIT) {  // the procedure gets both '+' keys as KEY_ADD, both '-' as KEY_SUBTRACT
      if (key == '+' || key == KEY_NUMPAD_ADD) key = KEY_ADD;
      if (key == '-' || key == KEY_NUMPAD_SUBTRACT) key = KEY_SUBTRACT;
    } else {
      if (key == KEY_NUMPAD_ADD) key = '+';
      if (key == KEY_NUMPAD_SUBTRACT) key = '-';
    }
    if (callProc(d, DN_KEY, focus, key) != 0) return true;
    if (type == DI_EDIT && editKey(d, key)) return true;
    switch (key) {
      case KEY_ESC:
      case KEY_F10:  // closes a dialog as it closes every other window
        tryClose(d, -1);
        return true;
      case KEY_F1:
        showHelp(d);
        return true;
      case KEY_TAB:
      case KEY_DOWN:
      case KEY_RIGHT:
        moveFocus(d, 1);
        return true;
      case KEY_SHIFT | KEY_TAB:
      case KEY_UP:
      case KEY_LEFT:
        moveFocus(d, -1);
        return true;
      case KEY_ENTER: {
        int def = -1;
        {
          std::lock_guard lock(d.mutex);
          // Does not stop at the first match, so if several items are marked as default the last
          // one counts.
          for (int i = 0; i < static_cast<int>(d.items.size()); ++i)
            if (d.items[static_cast<size_t>(i)].item.DefaultButton) def = i;
        }
        // Enter presses the focused button, or else the default button. With neither, the dialog
        // closes with the index of the focused item, or -1 without focus.
        if (type == DI_BUTTON)
          pressButton(d, focus);
        else if (def >= 0)
          pressButton(d, def);
        else
          tryClose(d, focus);
        return true;
      }
      case KEY_SPACE:
        if (type == DI_BUTTON || type == DI_CHECKBOX) pressButton(d, focus);
        return true;
      default:
        break;
    }
    if (int i = hotKeyItem(d, key); i >= 0) {
      activateHotKey(d, i, key);
      return true;
    }
    return false;
  }

  bool onMouse(const MouseInput& m) override {
    DialogState& d = *d_;
    if (m.action != MouseInput::Action::Press && m.action != MouseInput::Action::DoubleClick)
      return false;
    int hit = -1;
    Rect r;
    {
      std::lock_guard lock(d.mutex);
      if (d.closed || !d.rect.contains(m.x, m.y)) return false;
      // Boxes are tried only in the second pass, since a frame's rectangle also covers the items
      // inside it. Within a pass the search runs from the last item to the first, so the one drawn
      // on top is hit.
      for (int pass = 0; pass < 2 && hit < 0; ++pass)
        for (int i = static_cast<int>(d.items.size()) - 1; i >= 0; --i) {
          const TFarDialogItem& it = d.items[static_cast<size_t>(i)].item;
          if ((it.Flags & DIF_HIDDEN) || isBox(it.ItemType) != (pass == 1)) continue;
          if (absRect(d, i).contains(m.x, m.y)) {
            hit = i;
            r = absRect(d, i);
            break;
          }
        }
    }
    if (hit < 0) return true;
    MOUSE_EVENT_RECORD rec{};
    // The procedure gets the position relative to the item, not the screen: a click at column 25
    // on an item that starts at 20 is reported as 5.
    rec.dwMousePosition.X = static_cast<int16_t>(m.x - r.x);
    rec.dwMousePosition.Y = static_cast<int16_t>(m.y - r.y);
    rec.dwButtonState = m.button == 2 ? RIGHTMOST_BUTTON_PRESSED : FROM_LEFT_1ST_BUTTON_PRESSED;
    rec.dwEventFlags = m.action == MouseInput::Action::DoubleClick ? DOUBLE_CLICK : 0;
    if (callProc(d, DN_MOUSECLICK, hit, reinterpret_cast<intptr_t>(&rec)) != 0) return true;
    int type;
    bool canFocus;
    {
      std::lock_guard lock(d.mutex);
      type = d.items[static_cast<size_t>(hit)].item.ItemType;
      canFocus = focusable(d.items[static_cast<size_t>(hit)]);
      if (type == DI_EDIT) {
        ItemState& st = d.items[static_cast<size_t>(hit)];
        // The column clicked plus the scroll gives the character. It may lie beyond the end of the
        // text, and painting brings it back.
        st.editCursor = st.editScroll + (m.x - r.x);
      }
    }
    if (canFocus) setFocus(d, hit);
    if (type == DI_BUTTON || type == DI_CHECKBOX) pressButton(d, hit);
    if (type == DI_EDIT) drawItem(d, hit, false);
    return true;
  }

  void onResize(Size screen) override {
    Rect r;
    {
      std::lock_guard lock(d_->mutex);
      // Worked out from the original coordinates and not from the present rectangle, so a centred
      // dialog is centred again and one with a fixed corner stays put.
      d_->rect = placeDialog(*d_, screen);
      r = d_->rect;
    }
    setRect(r);
    COORD size{static_cast<int16_t>(screen.width), static_cast<int16_t>(screen.height)};
    // The size lives on this stack frame, so the procedure may use the pointer only during the
    // call. It hears of the new size before the dialog is redrawn.
    callProc(*d_, DN_RESIZECONSOLE, 0, reinterpret_cast<intptr_t>(&size));
    drawAll(*d_);
  }

  void onIdle() override { callProc(*d_, DN_ENTERIDLE, 0, 0); }
  std::chrono::milliseconds idleInterval() const override { return std::chrono::seconds(1); }

 private:
  std::shared_ptr<DialogState> d_;
};

// ---- messages of SendDlgMessage that the host answers ----

void copyText(ItemState& st, const char* src, size_t len) {
  std::string t = cutToWidth(std::string_view(src, len), 1 << 20);
  // One byte stays free for the terminating zero, so each text stored through here ends inside the
  // array.
  if (t.size() > sizeof st.item.Data - 1) {
    t.resize(sizeof st.item.Data - 1);
    // never leave half a character at the end
    while (!t.empty() && (static_cast<uint8_t>(t.back()) & 0xC0) == 0x80) t.pop_back();
    if (!t.empty() && static_cast<uint8_t>(t.back()) >= 0xC0) t.pop_back();
  }
  std::memset(st.item.Data, 0, sizeof st.item.Data);
  std::memcpy(st.item.Data, t.data(), t.size());
}

// Sets an item's text; true when it changed.
bool setText(DialogState& d, int i, const char* src, size_t len) {
  std::lock_guard lock(d.mutex);
  ItemState& st = d.items[static_cast<size_t>(i)];
  std::string before = itemText(st);
  copyText(st, src, len);
  return itemText(st) != before;
}

// Answers the DM_ messages on the calling thread, whichever that is. Each case changes the state
// under the lock and draws after releasing it, because drawing calls the procedure and takes
// drawMutex, which has to come before mutex.
intptr_t hostMessage(DialogState& d, int32_t msg, int32_t p1, intptr_t p2) {
  // Takes the mutex itself, so it must not be called with the lock held. The answer stays true
  // after the lock is released because the number of items does not change.
  auto validItem = [&](int i) {
    std::lock_guard lock(d.mutex);
    return i >= 0 && i < static_cast<int>(d.items.size());
  };
  switch (msg) {
    case DM_CLOSE: {
      // Closing is done by the dialog's loop, also when the procedure asks from inside a call.
      Window* w;
      {
        std::lock_guard lock(d.mutex);
        w = d.window;
      }
      Ui* ui = Ui::instance();
      if (!w || !ui) return 0;
      // The request runs later in the window's loop. A weak pointer does not keep the state alive
      // for it, so if the dialog has gone by then, nothing happens.
      std::weak_ptr<DialogState> weak = d.weak_from_this();
      ui->post(*w, [weak, p1] {
        if (auto s = weak.lock()) tryClose(*s, p1);
      });
      return 1;
    }
    case DM_ENABLE: {
      if (!validItem(p1)) return 0;
      bool was;
      {
        std::lock_guard lock(d.mutex);
        uint32_t& f = d.items[static_cast<size_t>(p1)].item.Flags;
        was = !(f & DIF_DISABLE);
        if (p2 == 0) f |= DIF_DISABLE;
        if (p2 == 1) f &= ~DIF_DISABLE;
        // The return value is the earlier state, and -1 only asks for it. If the item is already
        // as wanted, no focus check or redraw is needed.
        if (p2 == -1 || (p2 == 1) == was) return was ? 1 : 0;
      }
      fixFocus(d);
      drawItem(d, p1, true);
      return was ? 1 : 0;
    }
    case DM_GETDLGITEM: {
      if (!validItem(p1) || p2 == 0) return 0;
      std::lock_guard lock(d.mutex);
      *reinterpret_cast<TFarDialogItem*>(p2) = d.items[static_cast<size_t>(p1)].item;
      // The stored item keeps the Focus value it was created with, so the current one is filled in
      // from d.focus.
      reinterpret_cast<TFarDialogItem*>(p2)->Focus = d.focus == p1 ? 1 : 0;
      return 1;
    }
    case DM_SETDLGITEM: {
      if (!validItem(p1) || p2 == 0) return 0;
      const auto* in = reinterpret_cast<const TFarDialogItem*>(p2);
      bool moved;
      {
        std::lock_guard lock(d.mutex);
        TFarDialogItem& it = d.items[static_cast<size_t>(p1)].item;
        moved = it.X1 != in->X1 || it.Y1 != in->Y1 || it.X2 != in->X2 || it.Y2 != in->Y2;
        it.X1 = in->X1;
        it.Y1 = in->Y1;
        it.X2 = in->X2;
        it.Y2 = in->Y2;
        // The type, Focus and DefaultButton of the incoming item are not taken over: this message
        // cannot turn one kind of item into another. The text goes through copyText for the same
        // length limit as elsewhere.
        it.Flags = in->Flags;
        it.Param = in->Param;
        copyText(d.items[static_cast<size_t>(p1)], in->Data, strnlen(in->Data, sizeof in->Data));
      }
      fixFocus(d);
      // An item that has moved leaves its old cells behind, and only a full drawing clears those.
      // With the same coordinates, redrawing the one item is enough.
      if (moved)
        drawAll(d);
      else
        drawItem(d, p1, true);
      return 1;
    }
    case DM_GETDLGRECT: {
      if (p2 == 0) return 0;
      std::lock_guard lock(d.mutex);
      auto* r = reinterpret_cast<SMALL_RECT*>(p2);
      r->Left = static_cast<int16_t>(d.rect.x);
      r->Top = static_cast<int16_t>(d.rect.y);
      r->Right = static_cast<int16_t>(d.rect.x + d.rect.w - 1);
      r->Bottom = static_cast<int16_t>(d.rect.y + d.rect.h - 1);
      return 1;
    }
    case DM_GETTEXT: {
      if (!validItem(p1)) return 0;
      std::lock_guard lock(d.mutex);
      std::string t = itemText(d.items[static_cast<size_t>(p1)]);
      if (p2 != 0) {
        auto* data = reinterpret_cast<TFarDialogItemData*>(p2);
        if (data->PtrData && data->PtrLength > 0) {
          size_t n = std::min(t.size(), static_cast<size_t>(data->PtrLength));
          std::memcpy(data->PtrData, t.data(), n);
          data->PtrData[n] = 0;
          data->PtrLength = static_cast<int32_t>(n);
          return static_cast<intptr_t>(n);
        }
      }
      return static_cast<intptr_t>(t.size());
    }
    case DM_GETTEXTPTR: {
      if (!validItem(p1)) return 0;
      std::lock_guard lock(d.mutex);
      std::string t = itemText(d.items[static_cast<size_t>(p1)]);
      // Copies the terminating zero as well, so the caller's buffer needs the text length plus one
      // byte. With a null pointer only the length is returned, which lets a caller ask for the
      // size first.
      if (p2 != 0) std::memcpy(reinterpret_cast<char*>(p2), t.c_str(), t.size() + 1);
      return static_cast<intptr_t>(t.size());
    }
    case DM_SETTEXT: {
      if (!validItem(p1) || p2 == 0) return 0;
      const auto* data = reinterpret_cast<const TFarDialogItemData*>(p2);
      size_t len = data->PtrData && data->PtrLength > 0
                       ? strnlen(data->PtrData, static_cast<size_t>(data->PtrLength))
                       : 0;
      // Redraws only when the stored text differs, so repeated messages with the same text cost no
      // drawing. The return value is the length received, which may exceed what was stored.
      if (setText(d, p1, data->PtrData ? data->PtrData : "", len)) drawItem(d, p1, true);
      return static_cast<intptr_t>(len);
    }
    case DM_SETTEXTPTR: {
      if (!validItem(p1)) return 0;
      const char* s = p2 ? reinterpret_cast<const char*>(p2) : "";
      if (setText(d, p1, s, std::strlen(s))) drawItem(d, p1, true);
      return 1;
    }
    case DM_SHOWITEM: {
      if (!validItem(p1)) return 0;
      bool was;
      {
        std::lock_guard lock(d.mutex);
        uint32_t& f = d.items[static_cast<size_t>(p1)].item.Flags;
        was = !(f & DIF_HIDDEN);
        bool show = p2 == -1 ? !was : p2 != 0;
        if (show)
          f &= ~DIF_HIDDEN;
        else
          f |= DIF_HIDDEN;
      }
      // Hiding the focused item would leave the focus where no key can use it, so the focus is
      // moved on before the item is drawn or cleared.
      fixFocus(d);
      drawItem(d, p1, true);
      return was ? 1 : 0;
    }
    case DM_GETITEMPOSITION: {
      if (!validItem(p1) || p2 == 0) return 0;
      std::lock_guard lock(d.mutex);
      Rect r = relRect(d, p1);
      auto* out = reinterpret_cast<SMALL_RECT*>(p2);
      out->Left = static_cast<int16_t>(r.x);
      out->Top = static_cast<int16_t>(r.y);
      out->Right = static_cast<int16_t>(r.x + r.w - 1);
      out->Bottom = static_cast<int16_t>(r.y + r.h - 1);
      return 1;
    }
    case DM_REDRAW:
      drawAll(d);
      return 1;
    case DM_SETFOCUS:
      if (!validItem(p1)) return 0;
      if (d.isOwner()) {
        setFocus(d, p1);
      } else {
        {
          std::lock_guard lock(d.mutex);
          if (!focusable(d.items[static_cast<size_t>(p1)])) return 0;
          // Another thread sets the index directly and redraws everything, without the
          // DN_KILLFOCUS and DN_GOTFOCUS exchange. An item that cannot take the focus gives 0.
          d.focus = p1;
        }
        drawAll(d);
      }
      return 1;
    case DM_GETFOCUS: {
      std::lock_guard lock(d.mutex);
      return d.focus;
    }
    case DM_GETCHECK: {
      if (!validItem(p1)) return 0;
      std::lock_guard lock(d.mutex);
      return d.items[static_cast<size_t>(p1)].item.Param.Selected;
    }
    case DM_SETCHECK: {
      if (!validItem(p1)) return 0;
      int32_t was;
      {
        std::lock_guard lock(d.mutex);
        int32_t& sel = d.items[static_cast<size_t>(p1)].item.Param.Selected;
        was = sel;
        sel = p2 ? 1 : 0;
      }
      drawItem(d, p1, true);
      return was;
    }
    default:
      return 0;
  }
}

// The answers given when a procedure takes no interest: 1 lets an action go ahead, -1 lets the
// focus leave, the second parameter keeps a proposed colour or help topic, and 0 means not
// handled. With a null dialog only these fixed answers are possible.
intptr_t defaultFor(DialogState* d, int32_t msg, int32_t p1, intptr_t p2) {
  switch (msg) {
    case DN_CLOSE:
    case DN_DRAWDLGITEM:
    case DN_DRAWDIALOG:
    case DN_HOTKEY:
    case DN_EDITCHANGE:
      return 1;
    case DN_KILLFOCUS:
      return -1;
    case DN_HELP:
    case DN_CTLCOLORDIALOG:
    case DN_CTLCOLORDLGITEM:
    case DN_CTLCOLORDLGLIST:
      return p2;
    case DN_KEY:
    case DN_BTNCLICK:
    case DN_MOUSECLICK:
    case DN_MOUSEEVENT:
    case DN_GOTFOCUS:
    case DN_INITDIALOG:
    case DN_ENTERIDLE:
    case DN_RESIZECONSOLE:
    case DN_DRAWDIALOGDONE:
    case DN_LISTCHANGE:
    case DN_DRAGGED:
      return 0;
    default:
      break;
  }
  if (d && msg >= DM_FIRST && msg < DM_USER) return hostMessage(*d, msg, p1, p2);
  return 0;
}

}  // namespace

TFarDialogItem makeItem(int type, int x1, int y1, int x2, int y2, const std::string& text,
                        uint32_t flags) {
  TFarDialogItem it{};
  it.ItemType = type;
  it.X1 = x1;
  it.Y1 = y1;
  it.X2 = x2;
  it.Y2 = y2;
  it.Flags = flags;
  // A scratch state that exists only so that copyText can cut the text to what Data holds.
  ItemState st;
  copyText(st, text.data(), text.size());
  std::memcpy(it.Data, st.item.Data, sizeof it.Data);
  return it;
}

// Runs the dialog on the calling thread and returns when its loop ends, with the code it was
// closed with. Without a user interface, or with bad arguments, it returns -1 and leaves result
// untouched.
int runDialog(int x1, int y1, int x2, int y2, const TFarDialogItem* items, int count,
              FARWINDOWPROC proc, intptr_t param, const DialogOptions& options,
              std::vector<TFarDialogItem>* result) {
  std::shared_ptr<Ui> ui = Ui::acquire();
  if (!ui || count < 0 || (count > 0 && !items)) return -1;
  auto d = std::make_shared<DialogState>();
  d->proc = proc;
  d->param = param;
  d->options = options;
  d->owner = std::this_thread::get_id();
  d->x1 = x1;
  d->y1 = y1;
  d->x2 = x2;
  d->y2 = y2;
  // Needs the four coordinates set above. No lock is taken up to the registration, because no
  // other thread can know the dialog yet.
  d->rect = placeDialog(*d, ui->size());
  d->items.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    ItemState& st = d->items[static_cast<size_t>(i)];
    st.item = items[i];
    copyText(st, items[i].Data, strnlen(items[i].Data, sizeof items[i].Data));
    st.editCursor = static_cast<int>(fromUtf8(itemText(st)).size());
  }
  // The first item that asks for the focus and can take it wins, and failing that the first one
  // able to take it. If there is none, the focus stays at -1.
  for (int i = 0; i < count && d->focus < 0; ++i)
    if (items[i].Focus && focusable(d->items[static_cast<size_t>(i)])) d->focus = i;
  for (int i = 0; i < count && d->focus < 0; ++i)
    if (focusable(d->items[static_cast<size_t>(i)])) d->focus = i;
  {
    std::lock_guard lock(gRegistryMutex);
    // The counter may wrap around, so zero, the two reserved handle values and handles still in
    // use are skipped.
    do {
      d->handle = gNextHandle++;
    } while (d->handle == 0 || d->handle == INVALID_HANDLE_VALUE32 || d->handle == PLUGIN_HANDLE ||
             gDialogs.count(d->handle));
    gDialogs[d->handle] = d;
  }
  DialogWindow window(d);
  {
    std::lock_guard lock(d->mutex);
    // Set before the loop starts, so that DM_CLOSE sent while DN_INITDIALOG is handled already
    // finds a window to post to.
    d->window = &window;
  }
  int rc = ui->run(window);
  {
    std::lock_guard lock(d->mutex);
    // Set here too, in case the loop ended without an accepted DN_CLOSE. The window is a local
    // object, so the pointer is cleared before it is destroyed.
    d->closed = true;
    d->window = nullptr;
  }
  {
    std::lock_guard lock(gRegistryMutex);
    // Removes only the registry's share. A thread still inside a call holds its own pointer, so
    // the state stays until that call returns.
    gDialogs.erase(d->handle);
  }
  // Filled whatever the return code is, so after a cancelled dialog it holds the changed texts and
  // check marks too. The caller decides by the code whether to use them.
  if (result) {
    std::lock_guard lock(d->mutex);
    result->clear();
    for (const ItemState& st : d->items) result->push_back(st.item);
  }
  return rc;
}

intptr_t sendDialogMessage(HANDLE32 dialog, int32_t msg, int32_t param1, intptr_t param2) {
  std::shared_ptr<DialogState> d = lookup(dialog);
  if (!d) return 0;
  // Declared after d on purpose: it is destroyed first, so its destructor can still lock the
  // state's mutex and lower the count.
  Entry entry(*d);
  if (!entry.ok()) return 0;
  // Messages from DM_USER up belong to the procedure, and the DM_ requests go straight to the host
  // without passing through it. DN_ notifications are not accepted from callers and give 0.
  if (msg >= DM_USER) return callProc(*d, msg, param1, param2);
  if (msg >= DM_FIRST && msg < DN_FIRST) return hostMessage(*d, msg, param1, param2);
  return 0;
}

intptr_t defaultDialogProc(HANDLE32 dialog, int32_t msg, int32_t param1, intptr_t param2) {
  std::shared_ptr<DialogState> d = lookup(dialog);
  // Requests that a procedure passes on are answered by the host, while notifications get their
  // fixed answer below. The separate tests keep DN_CLOSE and DN_KEY away from hostMessage whatever
  // their numbers are, so they give 1 and 0.
  if (msg >= DM_FIRST && msg < DM_USER && msg != DN_CLOSE && msg != DN_KEY &&
      (msg < DN_FIRST || msg > DN_DRAWDIALOGDONE)) {
    if (!d) return 0;
    Entry entry(*d);
    if (!entry.ok()) return 0;
    return hostMessage(*d, msg, param1, param2);
  }
  // The dialog is not passed, so notifications get the same answer even when the handle is no
  // longer registered.
  return defaultFor(nullptr, msg, param1, param2);
}

int openDialogCount() {
  std::lock_guard lock(gRegistryMutex);
  // Counts dialogs from their registration to the end of their loop, nested ones included.
  return static_cast<int>(gDialogs.size());
}

}  // namespace lv
