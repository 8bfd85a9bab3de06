// Layout.cpp: where a dialog and its items sit, which items take the focus, their colours.
#include "ui/dialog/DialogState.h"

#include <algorithm>
#include <cstring>

#include "FarColor.h"
#include "screen/Glyphs.h"
#include "ui/HotKey.h"
#include "ui/Palette.h"

namespace lv::dialog {

// ---- geometry (d.mutex held) ----

bool isBox(int type) { return type == DI_SINGLEBOX || type == DI_DOUBLEBOX; }

std::string itemText(const ItemState& s) {
  return std::string(s.item.Data, strnlen(s.item.Data, sizeof s.item.Data));
}

int labelWidth(const TFarDialogItem& it) {
  std::string t(it.Data, strnlen(it.Data, sizeof it.Data));
  HotLabel l = parseHotLabel(t, it.Flags & DIF_SHOWAMPERSAND);
  int w = 0;
  for (char32_t c : l.text) w += charWidth(c);
  return w;
}

bool autoSized(const TFarDialogItem& it) { return it.X2 == 0 && it.Y2 == 0; }

Rect boxAround(const DialogState& d, int row) {
  for (const ItemState& s : d.items)
    if (isBox(s.item.ItemType) && row >= s.item.Y1 && row <= s.item.Y2)
      return Rect{s.item.X1, s.item.Y1, s.item.X2 - s.item.X1 + 1, s.item.Y2 - s.item.Y1 + 1};
  return Rect{0, 0, d.rect.w, d.rect.h};
}

namespace {

// The item's rectangle relative to the dialog, where its own coordinates place it.
Rect placedRect(const DialogState& d, int i) {
  const TFarDialogItem& it = d.items[static_cast<size_t>(i)].item;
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
    case DI_VTEXT: return Rect{it.X1, it.Y1, 1, std::max(labelWidth(it), 1)};
    case DI_BUTTON:
      if (autoSized(it) || it.X2 < it.X1)
        r.w = labelWidth(it) + ((it.Flags & DIF_NOBRACKETS) ? 0 : 4);
      r.h = 1;
      return r;
    case DI_CHECKBOX:
      r.w = labelWidth(it) + 4;
      r.h = 1;
      return r;
    case DI_EDIT: r.h = 1; return r;
    default: return r;
  }
}

bool inCenterGroup(const TFarDialogItem& it) {
  return (it.Flags & DIF_CENTERGROUP) && !(it.Flags & DIF_HIDDEN);
}

// The width of an item of a centred group: its label's, whatever its X coordinates say.
int groupWidth(const DialogState& d, int i) {
  const TFarDialogItem& it = d.items[static_cast<size_t>(i)].item;
  if (it.ItemType == DI_BUTTON) return labelWidth(it) + ((it.Flags & DIF_NOBRACKETS) ? 0 : 4);
  return placedRect(d, i).w;
}

}  // namespace

// The item's rectangle relative to the dialog. The DIF_CENTERGROUP items of a row stand side by
// side in item order, one column apart, and the group is centred in the dialog's width; their
// own X coordinates are not used (a button is as wide as its label).
Rect relRect(const DialogState& d, int i) {
  Rect r = placedRect(d, i);
  const TFarDialogItem& it = d.items[static_cast<size_t>(i)].item;
  if (!inCenterGroup(it)) return r;
  r.w = groupWidth(d, i);
  int before = 0, total = -1;
  for (size_t k = 0; k < d.items.size(); ++k) {
    const TFarDialogItem& other = d.items[k].item;
    if (!inCenterGroup(other) || other.Y1 != it.Y1) continue;
    const int width = groupWidth(d, static_cast<int>(k));
    if (static_cast<int>(k) < i) before += width + 1;
    total += width + 1;
  }
  r.x = std::max(0, (d.rect.w - total) / 2) + before;
  return r;
}

Rect absRect(const DialogState& d, int i) {
  Rect r = relRect(d, i);
  r.x += d.rect.x;
  r.y += d.rect.y;
  return r;
}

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
    case DI_EDIT: text = sel = c(COL_DIALOGEDIT, COL_DIALOGEDIT); break;
    default: break;
  }
  if (f & DIF_DISABLE) text = hot = sel = selHot = c(COL_DIALOGDISABLED, COL_WARNDIALOGDISABLED);
  if ((f & DIF_SETCOLOR) && !isBox(s.item.ItemType))
    text = sel = static_cast<intptr_t>(f & DIF_COLORMASK);
  if ((f & DIF_BOXCOLOR) && isBox(s.item.ItemType)) text = static_cast<intptr_t>(f & DIF_COLORMASK);
  return text | (hot << 8) | (sel << 16) | (selHot << 24);
}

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

}  // namespace lv::dialog
