// Paint.cpp: drawing a dialog and its items, with the procedure's DN_CTLCOLOR*/DN_DRAW* say.
#include "ui/dialog/DialogState.h"

#include <algorithm>
#include <cstring>

#include "FarColor.h"
#include "screen/Glyphs.h"
#include "ui/HotKey.h"
#include "ui/Palette.h"
#include "ui/Ui.h"

namespace lv::dialog {

// ---- painting (drawMutex and mutex held; screen calls take the screen lock) ----
namespace {

// Draws character by character so that the one at hotIndex can have its own colour. It stops
// before a character that does not fit whole: with maxWidth 3 and two double-width characters, the
// first is drawn and the remaining column is left alone.
void paintLabel(Screen& s, LayerId layer, int x, int y, const HotLabel& l, uint8_t attr,
                uint8_t hotAttr, int maxWidth) {
  for (size_t k = 0; k < l.text.size(); ++k) {
    char32_t ch = l.text[k];
    int w = charWidth(ch);
    if (maxWidth < w) break;
    s.putChars(layer, x, y, &ch, 1, static_cast<int>(k) == l.hotIndex ? hotAttr : attr);
    x += w;
    maxWidth -= w;
  }
}

// colours is packed as defaultColours does it: text, hot key, focused text and focused hot key
// from the lowest byte up. The caller holds drawMutex and d.mutex.
void paintItem(DialogState& d, int i, intptr_t colours) {
  Ui* ui = Ui::instance();
  LayerId layer = d.layer.load();
  // The layer is set in DialogWindow::onOpen; until then painting does nothing.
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
    // A hidden box is not blanked, because its rectangle also covers the items inside it. For
    // others drawnWidth widens the blanked area to a text that was drawn longer than the item is
    // now.
    if (!isBox(it.ItemType))
      s.fill(layer, Rect{r.x, r.y, std::max(r.w, st.drawnWidth), r.h}, U' ', d.background);
    st.drawnWidth = 0;
    return;
  }
  switch (it.ItemType) {
    case DI_SINGLEBOX:
    case DI_DOUBLEBOX: {
      // The order matters to the indexes below: top left, top right, bottom left, bottom right,
      // horizontal, vertical.
      const char32_t* c = it.ItemType == DI_DOUBLEBOX ? U"╔╗╚╝═║" : U"┌┐└┘─│";
      // A frame needs two columns and two rows for its four corners; a smaller one is not drawn.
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
        // Leaves both corners free. In a box 20 wide, "Copy" becomes 6 columns with its spaces and
        // starts (20 - 6) / 2 = 7 columns from the left edge.
        w = std::min(w, r.w - 2);
        // The title is drawn in the hot colour throughout, since defaultColours puts a box's title
        // colour in that byte.
        paintLabel(s, layer, r.x + (r.w - w) / 2, r.y, l, hot, hot, w);
      }
      break;
    }
    case DI_TEXT: {
      HotLabel l = parseHotLabel(text, showAmp);
      if (it.Flags & (DIF_SEPARATOR | DIF_SEPARATOR2)) {
        // Relative to the dialog, hence the d.rect.x added to box.x below; r.y is already
        // absolute.
        Rect box = relRect(d, i);
        bool dbl = false;
        for (const ItemState& b : d.items)
          if (isBox(b.item.ItemType) && it.Y1 >= b.item.Y1 && it.Y1 <= b.item.Y2)
            dbl = b.item.ItemType == DI_DOUBLEBOX;
        char32_t line = (it.Flags & DIF_SEPARATOR2) ? U'═' : U'─';
        // The ends join the line to the frame, so inside a double box the glyph depends on both
        // the frame's and the separator's line style.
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
          // The caption is centred over the line already drawn: " Options " takes 9 columns, so in
          // a box 40 wide it starts at column 15.
          paintLabel(s, layer, x0 + (box.w - w) / 2, r.y, padded, normal, hot, box.w);
        }
        break;
      }
      int w = 0;
      for (char32_t ch : l.text) w += charWidth(ch);
      int x = r.x;
      // The exact opposite of the condition under which placedRect takes the label's width; the
      // two have to change together.
      bool fixedWidth = !autoSized(it) && it.X2 >= it.X1;
      if (fixedWidth && (it.Flags & DIF_CENTERTEXT)) x += std::max(0, (r.w - w) / 2);
      // Covers what the last drawing left: if a text of 12 columns gives way to one of 5, 12
      // columns are blanked and 5 are remembered.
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
      // The brackets and their spaces are the 4 columns that placedRect adds to the label's width.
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
      // The limit is so large that the label is in effect never cut.
      paintLabel(s, layer, x, r.y, l, a, h, 1 << 20);
      break;
    }
    case DI_EDIT: {
      std::u32string t = fromUtf8(text);
      // The cursor can lie past the end after the text was replaced by a shorter one or after a
      // click to the right of it, so it is brought back here.
      if (st.editCursor > static_cast<int>(t.size())) st.editCursor = static_cast<int>(t.size());
      if (st.editCursor < st.editScroll) st.editScroll = st.editCursor;
      // Scrolls just far enough to show the cursor in the last column: width 10, cursor 12 and
      // scroll 0 give scroll 3, and the cursor stands in column 9.
      if (st.editCursor - st.editScroll >= r.w) st.editScroll = st.editCursor - r.w + 1;
      s.fill(layer, r, U' ', normal);
      std::vector<char32_t> shown;
      for (size_t k = static_cast<size_t>(st.editScroll); k < t.size(); ++k)
        for (char32_t ch : toScreenChars(toUtf8(std::u32string(1, t[k])))) shown.push_back(ch);
      s.putChars(layer, r.x, r.y, shown.data(), static_cast<int>(shown.size()), normal, r.w);
      // Only the focused field shows the cursor; drawAll has switched it off beforehand.
      if (focused && d.isOwner())
        s.setCursor(layer, r.x + st.editCursor - st.editScroll, r.y, true);
      break;
    }
    default:  // DI_USERCONTROL: the procedure draws it; nothing is cleared
      break;
  }
}

bool overlaps(const Rect& a, const Rect& b) { return !a.intersect(b).empty(); }

}  // namespace

// Draws one item: DN_CTLCOLORDLGITEM and DN_DRAWDLGITEM on this thread, then the host's
// painting, and the later items painted over it again.
void drawItem(DialogState& d, int i, bool repaintAbove) {
  intptr_t colours;
  TFarDialogItem copy;
  {
    std::lock_guard lock(d.mutex);
    if (i < 0 || i >= static_cast<int>(d.items.size())) return;
    colours = defaultColours(d, i);
    // The procedure gets a copy, since d.mutex is not held while it runs; what it changes there
    // does not reach the stored item.
    copy = d.items[static_cast<size_t>(i)].item;
  }
  if (!(copy.Flags & DIF_HIDDEN)) {  // a hidden item is only cleared, without asking
    colours = callProc(d, DN_CTLCOLORDLGITEM, i, colours);
    // A 0 means the procedure has dealt with the item: neither the host's painting nor the
    // repainting of later items follows.
    if (callProc(d, DN_DRAWDLGITEM, i, reinterpret_cast<intptr_t>(&copy)) == 0) return;
  }
  // drawMutex comes before d.mutex, here and in drawAll; the opposite order elsewhere could
  // deadlock. Neither is held during the calls above, so the procedure can send DM_ messages that
  // lock d.mutex.
  std::lock_guard draw(d.drawMutex);
  std::lock_guard lock(d.mutex);
  // Asked only now because the dialog may have closed while the procedure ran.
  if (d.closed) return;
  paintItem(d, i, colours);
  if (!repaintAbove) return;
  Rect r = relRect(d, i);
  for (int j = i + 1; j < static_cast<int>(d.items.size()); ++j) {
    const ItemState& s = d.items[static_cast<size_t>(j)];
    // The host has nothing to paint for a user control, and a box's frame is not put back over an
    // item.
    if (s.item.ItemType == DI_USERCONTROL || isBox(s.item.ItemType)) continue;
    // These repaints use the default colours and do not ask the procedure again.
    if (overlaps(r, relRect(d, j))) paintItem(d, j, defaultColours(d, j));
  }
}

void drawAll(DialogState& d) {
  uint8_t bg = paletteColor(colorIndex(d, COL_DIALOGTEXT, COL_WARNDIALOGTEXT));
  bg = static_cast<uint8_t>(callProc(d, DN_CTLCOLORDIALOG, 0, bg) & 0xFF);
  // A 0 leaves the whole drawing to the procedure; DN_DRAWDIALOGDONE is not sent then either.
  if (callProc(d, DN_DRAWDIALOG, 0, 0) == 0) return;
  size_t count;
  {
    std::lock_guard draw(d.drawMutex);
    std::lock_guard lock(d.mutex);
    if (d.closed) return;
    // Kept so that paintItem can later blank hidden items in the colour the procedure chose.
    d.background = bg;
    count = d.items.size();
    if (Ui* ui = Ui::instance()) {
      ui->screen().fill(d.layer, d.rect, U' ', bg);
      ui->screen().setCursor(d.layer, 0, 0, false);
    }
    // The layer has just been cleared, so there is no older text left to cover.
    for (ItemState& s : d.items) s.drawnWidth = 0;
  }
  // Both locks are released by now, as drawItem takes them for each item. The later items follow
  // in this loop anyway, so none has to be repainted above another.
  for (size_t i = 0; i < count; ++i) drawItem(d, static_cast<int>(i), false);
  callProc(d, DN_DRAWDIALOGDONE, 0, 0);
}

}  // namespace lv::dialog
