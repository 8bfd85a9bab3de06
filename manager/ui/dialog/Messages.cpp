// Messages.cpp: the DM_ messages the host answers, one handler each, and the default answers
// of DefDlgProc.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "screen/Glyphs.h"
#include "ui/Ui.h"
#include "ui/dialog/DialogState.h"

namespace lv::dialog {

// Stores at most sizeof Data - 1 bytes, so the field always ends in a zero byte. The text is built
// in t before Data is touched, so src may even point into the same item. The caller holds d.mutex.
void copyText(ItemState& st, const char* src, size_t len) {
  std::string t = cutToWidth(std::string_view(src, len), 1 << 20);
  if (t.size() > sizeof st.item.Data - 1) {
    t.resize(sizeof st.item.Data - 1);
    // never leave half a character at the end
    while (!t.empty() && (static_cast<uint8_t>(t.back()) & 0xC0) == 0x80) t.pop_back();
    // The loop above took only the continuation bytes; the lead byte they belonged to goes here.
    // When the last byte is plain ASCII, neither step removes anything.
    if (!t.empty() && static_cast<uint8_t>(t.back()) >= 0xC0) t.pop_back();
  }
  // Clearing the whole field first leaves no tail of a longer old text behind the new one and
  // supplies the terminator that itemText looks for.
  std::memset(st.item.Data, 0, sizeof st.item.Data);
  std::memcpy(st.item.Data, t.data(), t.size());
}

namespace {

// Sets an item's text; true when it changed.
bool setText(DialogState& d, int i, const char* src, size_t len) {
  // Compares what is stored before and after, not the argument: a new text that differs only past
  // the cut made by copyText counts as unchanged, and the callers then skip the redraw.
  std::lock_guard lock(d.mutex);
  ItemState& st = d.items[static_cast<size_t>(i)];
  std::string before = itemText(st);
  copyText(st, src, len);
  return itemText(st) != before;
}

// Locks d.mutex itself and releases it on return, so the handlers call it before they take the
// lock. It also turns away -1, the index of "no item".
bool validItem(DialogState& d, int i) {
  std::lock_guard lock(d.mutex);
  return i >= 0 && i < static_cast<int>(d.items.size());
}

intptr_t closeDialog(DialogState& d, int32_t p1, intptr_t) {
  // Closing is done by the dialog's loop, also when the procedure asks from inside a call.
  Window* w;
  {
    // The lock covers only the read of the pointer and is released before the post.
    std::lock_guard lock(d.mutex);
    w = d.window;
  }
  Ui* ui = Ui::instance();
  if (!w || !ui) return 0;
  // The queued task holds the dialog weakly: it does not keep the state alive, and does nothing if
  // the state is gone when it runs.
  std::weak_ptr<DialogState> weak = d.weak_from_this();
  ui->post(*w, [weak, p1] {
    if (auto s = weak.lock()) tryClose(*s, p1);
  });
  // 1 means that the close was queued, not that the dialog has closed.
  return 1;
}

// p2 is 0 to disable, 1 to enable and -1 only to ask; the answer is the state before the call, 1
// for enabled.
intptr_t enableItem(DialogState& d, int32_t p1, intptr_t p2) {
  if (!validItem(d, p1)) return 0;
  bool was;
  {
    std::lock_guard lock(d.mutex);
    uint32_t& f = d.items[static_cast<size_t>(p1)].item.Flags;
    was = !(f & DIF_DISABLE);
    if (p2 == 0) f |= DIF_DISABLE;
    if (p2 == 1) f &= ~DIF_DISABLE;
    // Nothing to redraw for a query or an unchanged state: p2 = 1 on an enabled item gives true ==
    // true and returns 1, p2 = 0 on a disabled one gives false == false and returns 0.
    if (p2 == -1 || (p2 == 1) == was) return was ? 1 : 0;
  }
  // Runs after the block because drawItem locks d.mutex itself and calls the dialog procedure. A
  // disabled item is no longer focusable, so the focus is settled before the item is painted.
  fixFocus(d);
  drawItem(d, p1, true);
  return was ? 1 : 0;
}

intptr_t getItem(DialogState& d, int32_t p1, intptr_t p2) {
  if (!validItem(d, p1) || p2 == 0) return 0;
  std::lock_guard lock(d.mutex);
  *reinterpret_cast<TFarDialogItem*>(p2) = d.items[static_cast<size_t>(p1)].item;
  // The focus is kept in d.focus, so the copy's Focus field is filled from there and not from the
  // stored item.
  reinterpret_cast<TFarDialogItem*>(p2)->Focus = d.focus == p1 ? 1 : 0;
  return 1;
}

intptr_t setItem(DialogState& d, int32_t p1, intptr_t p2) {
  if (!validItem(d, p1) || p2 == 0) return 0;
  const auto* in = reinterpret_cast<const TFarDialogItem*>(p2);
  bool moved;
  {
    std::lock_guard lock(d.mutex);
    TFarDialogItem& it = d.items[static_cast<size_t>(p1)].item;
    // Has to be worked out before the coordinates are overwritten below.
    moved = it.X1 != in->X1 || it.Y1 != in->Y1 || it.X2 != in->X2 || it.Y2 != in->Y2;
    it.X1 = in->X1;
    it.Y1 = in->Y1;
    it.X2 = in->X2;
    it.Y2 = in->Y2;
    // Only coordinates, flags, Param and text are taken over; ItemType, Focus and DefaultButton of
    // the caller's record are ignored.
    it.Flags = in->Flags;
    it.Param = in->Param;
    copyText(d.items[static_cast<size_t>(p1)], in->Data, strnlen(in->Data, sizeof in->Data));
  }
  fixFocus(d);
  // drawItem paints an item only where it is now, so after a move the whole dialog is redrawn to
  // clear the old place.
  if (moved)
    drawAll(d);
  else
    drawItem(d, p1, true);
  return 1;
}

intptr_t getDialogRect(DialogState& d, int32_t, intptr_t p2) {
  if (p2 == 0) return 0;
  std::lock_guard lock(d.mutex);
  auto* r = reinterpret_cast<SMALL_RECT*>(p2);
  r->Left = static_cast<int16_t>(d.rect.x);
  r->Top = static_cast<int16_t>(d.rect.y);
  // Right and Bottom are inclusive: x = 10 with w = 40 gives Right = 49.
  r->Right = static_cast<int16_t>(d.rect.x + d.rect.w - 1);
  r->Bottom = static_cast<int16_t>(d.rect.y + d.rect.h - 1);
  return 1;
}

intptr_t getText(DialogState& d, int32_t p1, intptr_t p2) {
  if (!validItem(d, p1)) return 0;
  std::lock_guard lock(d.mutex);
  std::string t = itemText(d.items[static_cast<size_t>(p1)]);
  // Without a usable buffer the call only reports the text's length in bytes, which lets a caller
  // size its buffer first.
  if (p2 != 0) {
    auto* data = reinterpret_cast<TFarDialogItemData*>(p2);
    if (data->PtrData && data->PtrLength > 0) {
      size_t n = std::min(t.size(), static_cast<size_t>(data->PtrLength));
      std::memcpy(data->PtrData, t.data(), n);
      // The zero comes after the n copied bytes, so the buffer must have room for PtrLength + 1: a
      // 10-byte text with PtrLength 4 writes 4 bytes and a zero at index 4, and returns 4.
      data->PtrData[n] = 0;
      data->PtrLength = static_cast<int32_t>(n);
      return static_cast<intptr_t>(n);
    }
  }
  return static_cast<intptr_t>(t.size());
}

intptr_t getTextPtr(DialogState& d, int32_t p1, intptr_t p2) {
  if (!validItem(d, p1)) return 0;
  std::lock_guard lock(d.mutex);
  std::string t = itemText(d.items[static_cast<size_t>(p1)]);
  // No length comes with the message: the caller's buffer must hold the whole text and its
  // terminator. A call with p2 = 0 returns the length without the terminator.
  if (p2 != 0) std::memcpy(reinterpret_cast<char*>(p2), t.c_str(), t.size() + 1);
  return static_cast<intptr_t>(t.size());
}

intptr_t setTextData(DialogState& d, int32_t p1, intptr_t p2) {
  if (!validItem(d, p1) || p2 == 0) return 0;
  const auto* data = reinterpret_cast<const TFarDialogItemData*>(p2);
  // The text ends at PtrLength or at the first zero byte, whichever comes first. A null pointer or
  // a length of 0 or less empties the item.
  size_t len = data->PtrData && data->PtrLength > 0
                   ? strnlen(data->PtrData, static_cast<size_t>(data->PtrLength))
                   : 0;
  if (setText(d, p1, data->PtrData ? data->PtrData : "", len)) drawItem(d, p1, true);
  // This is the length taken from the caller, before copyText shortens it to fit.
  return static_cast<intptr_t>(len);
}

intptr_t setTextPtr(DialogState& d, int32_t p1, intptr_t p2) {
  if (!validItem(d, p1)) return 0;
  const char* s = p2 ? reinterpret_cast<const char*>(p2) : "";
  // A null p2 sets an empty text. The answer is 1 whether or not the text changed; only the redraw
  // depends on that.
  if (setText(d, p1, s, std::strlen(s))) drawItem(d, p1, true);
  return 1;
}

intptr_t showItem(DialogState& d, int32_t p1, intptr_t p2) {
  if (!validItem(d, p1)) return 0;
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
  fixFocus(d);
  // Also needed after hiding: for a hidden item that is not a box, paintItem blanks the place it
  // occupied.
  drawItem(d, p1, true);
  return was ? 1 : 0;
}

intptr_t getItemPosition(DialogState& d, int32_t p1, intptr_t p2) {
  if (!validItem(d, p1) || p2 == 0) return 0;
  std::lock_guard lock(d.mutex);
  // Uses the computed place relative to the dialog, so an item of a centred group reports where it
  // really stands and not its own X1.
  Rect r = relRect(d, p1);
  auto* out = reinterpret_cast<SMALL_RECT*>(p2);
  out->Left = static_cast<int16_t>(r.x);
  out->Top = static_cast<int16_t>(r.y);
  out->Right = static_cast<int16_t>(r.x + r.w - 1);
  out->Bottom = static_cast<int16_t>(r.y + r.h - 1);
  return 1;
}

intptr_t redraw(DialogState& d, int32_t, intptr_t) {
  drawAll(d);
  return 1;
}

intptr_t setFocusTo(DialogState& d, int32_t p1, intptr_t) {
  if (!validItem(d, p1)) return 0;
  // Off the owner the focus is only stored and the dialog repainted whole, since both the item
  // that loses the focus and the one that gains it change colour. An item that cannot take the
  // focus is refused with 0.
  if (d.isOwner()) {
    setFocus(d, p1);
  } else {
    {
      std::lock_guard lock(d.mutex);
      if (!focusable(d.items[static_cast<size_t>(p1)])) return 0;
      d.focus = p1;
    }
    drawAll(d);
  }
  return 1;
}

intptr_t getFocus(DialogState& d, int32_t, intptr_t) {
  std::lock_guard lock(d.mutex);
  return d.focus;
}

intptr_t getCheck(DialogState& d, int32_t p1, intptr_t) {
  if (!validItem(d, p1)) return 0;
  std::lock_guard lock(d.mutex);
  return d.items[static_cast<size_t>(p1)].item.Param.Selected;
}

intptr_t setCheck(DialogState& d, int32_t p1, intptr_t p2) {
  if (!validItem(d, p1)) return 0;
  int32_t was;
  {
    std::lock_guard lock(d.mutex);
    int32_t& sel = d.items[static_cast<size_t>(p1)].item.Param.Selected;
    was = sel;
    // Any non-zero p2 is stored as 1; the previous value is returned as it was.
    sel = p2 ? 1 : 0;
  }
  drawItem(d, p1, true);
  return was;
}

using Handler = intptr_t (*)(DialogState& d, int32_t p1, intptr_t p2);

struct HandlerEntry {
  int32_t msg;
  Handler handler;
};

// Searched from the top by hostMessage. A new message needs an entry here and a number from
// DM_FIRST up to but not including DM_USER, or defaultFor does not pass it on.
constexpr HandlerEntry kHandlers[] = {
    {DM_CLOSE, closeDialog},
    {DM_ENABLE, enableItem},
    {DM_GETDLGITEM, getItem},
    {DM_SETDLGITEM, setItem},
    {DM_GETDLGRECT, getDialogRect},
    {DM_GETTEXT, getText},
    {DM_GETTEXTPTR, getTextPtr},
    {DM_SETTEXT, setTextData},
    {DM_SETTEXTPTR, setTextPtr},
    {DM_SHOWITEM, showItem},
    {DM_GETITEMPOSITION, getItemPosition},
    {DM_REDRAW, redraw},
    {DM_SETFOCUS, setFocusTo},
    {DM_GETFOCUS, getFocus},
    {DM_GETCHECK, getCheck},
    {DM_SETCHECK, setCheck},
};

}  // namespace

intptr_t hostMessage(DialogState& d, int32_t msg, int32_t p1, intptr_t p2) {
  auto it = std::find_if(std::begin(kHandlers), std::end(kHandlers),
                         [msg](const HandlerEntry& e) { return e.msg == msg; });
  return it == std::end(kHandlers) ? 0 : it->handler(d, p1, p2);
}

// The answers for a procedure that leaves a message alone. d may be null: the DN_ answers do not
// need it, and DM_ messages then get 0.
intptr_t defaultFor(DialogState* d, int32_t msg, int32_t p1, intptr_t p2) {
  switch (msg) {
    case DN_CLOSE:
    case DN_DRAWDLGITEM:
    case DN_DRAWDIALOG:
    case DN_HOTKEY:
    // drawItem and drawAll stop at a 0 from the procedure, so 1 is what lets the host do its own
    // painting.
    case DN_EDITCHANGE: return 1;
    case DN_KILLFOCUS: return -1;
    case DN_HELP:
    case DN_CTLCOLORDIALOG:
    case DN_CTLCOLORDLGITEM:
    // Hands back what came in: the packed colours that drawItem proposes with DN_CTLCOLORDLGITEM
    // stay as they are.
    case DN_CTLCOLORDLGLIST: return p2;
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
    // For DN_KEY and DN_MOUSECLICK, 0 means not handled, and DialogWindow goes on with its own
    // treatment.
    case DN_DRAGGED: return 0;
    default: break;
  }
  if (d && msg >= DM_FIRST && msg < DM_USER) return hostMessage(*d, msg, p1, p2);
  return 0;
}

}  // namespace lv::dialog
