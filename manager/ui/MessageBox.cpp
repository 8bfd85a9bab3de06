// MessageBox.cpp: the layout of a message box as dialog items.
#include "ui/MessageBox.h"

#include <algorithm>

#include "Plugin.h"
#include "screen/Glyphs.h"
#include "ui/Dialog.h"
#include "ui/HostMessages.h"
#include "ui/HotKey.h"
#include "ui/Ui.h"

namespace lv {

// Builds a message box as a list of dialog items and runs it as a modal dialog. The text width is
// settled first from title, lines and buttons, then the lines are wrapped to it, which fixes the
// height. The items go in as frame, text rows, buttons, and that order lets the dialog's result be
// turned back into a button index.
int messageBox(const MessageBoxSetup& setup) {
  Ui* ui = Ui::instance();
  if (!ui) return -1;
  Size screen = ui->size();
  std::vector<std::string> buttons = setup.buttons;
  if (buttons.empty()) buttons.push_back(msg(Msg::OkButton));

  // Width: the longest line or the button row, within the screen.
  int buttonsWidth = 0;
  for (const std::string& b : buttons) {
    HotLabel l = parseHotLabel(b);
    int w = 0;
    for (char32_t c : l.text) w += charWidth(c);
    // Each button takes its label plus four columns, and one for the gap; the last gap comes off
    // below. "OK" and "Cancel" make 7 + 11 - 1 = 17. The x step in the button loop must use the
    // same sum.
    buttonsWidth += w + 4 + 1;
  }
  buttonsWidth = std::max(0, buttonsWidth - 1);
  // This local hides the function of the same name, hence the lv:: on the calls.
  int textWidth = std::max(buttonsWidth, lv::textWidth(setup.title) + 2);
  for (const std::string& line : setup.lines) textWidth = std::max(textWidth, lv::textWidth(line));
  // Text starts at column 5 and has the same margin on the right, so an 80-column screen leaves 70
  // for it.
  int maxText = std::max(1, screen.width - 10);
  textWidth = std::min(textWidth, maxText);
  int width = textWidth + 10;
  // Lines wider than the box go on in the next rows.
  std::vector<std::string> shown;
  for (const std::string& line : setup.lines)
    for (std::string& part : wrapToWidth(line, textWidth)) shown.push_back(std::move(part));
  int lines = static_cast<int>(shown.size());
  // Five rows go to the blank border, the frame and the button row. On 24 rows at most 19 lines
  // are shown and the rest are cut.
  int maxLines = std::max(0, screen.height - 5);
  lines = std::min(lines, maxLines);
  int height = lines + 5;

  std::vector<TFarDialogItem> items;
  items.push_back(
      makeItem(DI_DOUBLEBOX, 3, 1, width - 4, height - 2, setup.title, DIF_SHOWAMPERSAND));
  for (int i = 0; i < lines; ++i) {
    const std::string& text = shown[static_cast<size_t>(i)];
    int x = 5;
    if (!setup.leftAlign) x += (textWidth - lv::textWidth(text)) / 2;
    items.push_back(makeItem(DI_TEXT, x, 2 + i, 0, 0, text, DIF_SHOWAMPERSAND));
  }
  int first = static_cast<int>(items.size());
  // The min keeps the offset from going negative when the buttons are wider than the text area.
  int x = 5 + (textWidth - std::min(buttonsWidth, textWidth)) / 2;
  for (size_t b = 0; b < buttons.size(); ++b) {
    TFarDialogItem it = makeItem(DI_BUTTON, x, 2 + lines, 0, 0, buttons[b]);
    if (b == 0) {
      it.Focus = 1;
      it.DefaultButton = 1;
    }
    HotLabel l = parseHotLabel(buttons[b]);
    int w = 0;
    for (char32_t c : l.text) w += charWidth(c);
    x += w + 5;
    items.push_back(it);
  }
  DialogOptions options;
  options.warning = setup.warning;
  options.helpTopic = setup.helpTopic;
  options.pluginNumber = setup.pluginNumber;
  options.messageBox = true;
  int rc = runDialog(-1, -1, width, height, items.data(), static_cast<int>(items.size()), nullptr,
                     0, options);
  // With three text rows first is 4, so result 5 means button 1. Anything below first, such as -1,
  // is reported as -1.
  return rc >= first ? rc - first : -1;
}

}  // namespace lv
