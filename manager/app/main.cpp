// main.cpp: the lirovanto program: options, plugins, the terminal, the panels, settings.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "app/PanelsWindow.h"
#include "app/Paths.h"
#include "app/Settings.h"
#include "app/SignalWatcher.h"
#include "screen/Glyphs.h"
#include "screen/Terminal.h"
#include "plugins/PluginHost.h"
#include "ui/HostMessages.h"
#include "ui/Services.h"
#include "ui/Ui.h"

namespace {

// Starts the program and ties its parts together. The options are read first, then the settings,
// whose language the plugins are loaded with, and only then is the terminal taken over. The panels
// window runs until the user or a signal ends it, and its state is then written back to the
// settings file. Asking for the version takes a shorter path that loads the plugins but never
// starts the terminal.
const char kUsage[] =
    "Usage: lirovanto [OPTION]... [FOLDER]\n"
    "A two-panel console file manager with plugins (the Lirovanto music player among them).\n"
    "\n"
    "  FOLDER          the folder the active panel shows at start\n"
    "  --plugins DIR   load the plugins of DIR (one subfolder per plugin)\n"
    "  --help          show this text and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "Settings are kept in $XDG_CONFIG_HOME/lirovanto/manager.conf (~/.config without it).\n"
    "Keys: F1 help, Tab other panel, Alt+F1/Alt+F2 disk menus, F11 plugins, F10 quit.\n"
    "Exit status: 0 done, 1 the terminal could not be used, 2 wrong usage.\n";

// The version, the terminal library, and each plugin's own lines (those that give them), with
// the plugins loaded but not started.
int printVersion(const std::string& pluginsOption) {
  std::printf("lirovanto %s\nterminal: %s\n", LIROVANTO_VERSION_STRING,
              lv::Terminal::libraryVersion());
  const std::string folder = lv::findPluginsFolder(pluginsOption);
  std::printf("plugins: %s\n", folder.empty() ? "none found" : folder.c_str());
  if (folder.empty()) return 0;
  lv::PluginHost host;
  for (const std::string& error : host.loadFolder(folder, "en"))
    std::printf("  %s\n", error.c_str());
  for (size_t i = 0; i < host.size(); ++i) {
    const lv::PluginModule& plugin = host.at(i);
    std::printf("%s plugin:\n", plugin.name().c_str());
    // A plugin without this export still gets its heading, with no lines below it.
    if (!plugin.exports().GetVersionText) continue;
    const std::string text = plugin.exports().GetVersionText();
    for (size_t at = 0; at < text.size();) {
      // At the last line find gives npos, which min turns into the text's length; at then passes
      // the end and the loop stops. For "a\nb" the rounds print 0..1 and 2..3, and a final newline
      // adds no empty line.
      const size_t end = std::min(text.find('\n', at), text.size());
      std::printf("  %s\n", text.substr(at, end - at).c_str());
      at = end + 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::string pluginsOption, folder;
  bool version = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--version" || a == "-V") {
      // Only noted here, so that a --plugins option further right still counts.
      version = true;
    } else if (a == "--plugins" && i + 1 < argc) {
      pluginsOption = argv[++i];
    } else if (a.rfind("--plugins=", 0) == 0) {
      pluginsOption = a.substr(10);
    } else if (a == "--") {
      // The argument after "--" is taken as the folder even when it begins with a dash.
      if (i + 1 < argc) folder = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      // A "--plugins" with nothing after it also ends up here, because its own branch needs a
      // following argument.
      std::fprintf(stderr, "lirovanto: unknown option %s (try --help)\n",
                   lv::screenText(a).c_str());
      return 2;
    } else if (folder.empty()) {
      folder = a;
    } else {
      std::fprintf(stderr, "lirovanto: only one starting folder can be given (try --help)\n");
      return 2;
    }
  }
  if (version) return printVersion(pluginsOption);

  const std::string settingsPath = lv::defaultSettingsPath();
  lv::Settings settings = lv::Settings::load(settingsPath);
  const std::string language = lv::applyLanguage(settings.language);

  // Declared outside the block below, so the host outlives the panels window that is given it.
  lv::PluginHost host;
  std::vector<std::string> errors;
  std::string pluginsDir = lv::findPluginsFolder(pluginsOption);
  // A missing plugins folder is not fatal: the message goes to the panels window with the load
  // errors, and the manager starts without plugins.
  if (pluginsDir.empty())
    errors.push_back(lv::msg(lv::Msg::NoPluginsFolder));
  else
    errors = host.loadFolder(pluginsDir, language);

  lv::Ui* ui = nullptr;
  try {
    ui = &lv::Ui::startTerminal();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lirovanto: %s\n", e.what());
    return 1;
  }
  int rc = 0;
  {
    lv::PanelsWindow panels(host, settings, folder);
    panels.setStartupErrors(errors);
    panels.setSettingsFile(settingsPath, settings.badKeys);
    // Declared before the watcher, so it is destroyed after it: the callback uses both this flag
    // and the panels by reference until the watcher's destructor has joined the thread.
    std::atomic<bool> finished{false};
    lv::SignalWatcher signals([&](int) {
      panels.requestQuit();
      // Nobody may be left to answer a box (the terminal hung up): every window still open,
      // or opened while the plugins stop, ends at once until the main loop is done.
      while (!finished) {
        if (lv::Ui* u = lv::Ui::instance()) u->closeAllWindows();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    ui->run(panels);
    // Ends the callback's loop. If it stayed false after a signal, the join in the watcher's
    // destructor would wait forever.
    finished = true;
    lv::Settings now = panels.currentSettings();
    // The value from the file is kept, not the one applyLanguage returned, so an empty setting
    // goes on meaning "from LANG".
    now.language = settings.language;
    if (!now.save(settingsPath)) rc = 0;  // settings are a convenience; a read-only home is fine
    lv::Ui::stop();
  }
  return rc;
}
