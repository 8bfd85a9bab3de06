// Viewer.h: the text viewer (F3, WTYPE_VIEWER) and the text editor (F4, WTYPE_EDITOR).
#pragma once

#include <functional>
#include <string>

namespace lv {

struct FileWindowOptions {
  // F11: the file manager opens the plugins menu (OPEN_VIEWER / OPEN_EDITOR) from here.
  std::function<void()> onPluginsMenu;
  bool showKeyBar = true;
};

// Shows a file until Esc, F3 or F10; on the calling thread. False (after an error box) when the
// file cannot be opened.
bool runViewer(const std::string& path, const FileWindowOptions& options = {});

// Edits a file (a missing one is created on save) until Esc or F10; F2 saves. Asks before
// leaving with unsaved changes. False (after an error box) when the file cannot be opened.
bool runEditor(const std::string& path, const FileWindowOptions& options = {});

// A warning box about a file (used by both windows).
void showFileError(const std::string& title, const std::string& error);

}  // namespace lv
