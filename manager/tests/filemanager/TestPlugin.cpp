// TestPlugin.cpp: the file manager's own test plugin. It answers every entry point, uses every
// host service on request, and records what it receives, for the end-to-end tests.
//
// Besides the twelve entry points it exports TestPluginLog (read the record) and
// TestPluginCommand (change its behaviour), which the tests reach with dlsym.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "FarColor.h"
#include "FarKeys.h"
#include "Plugin.h"

namespace {

// OpenPlugin gives out this one value for every panel; most entry points that take a handle turn
// away any other, while ClosePlugin only records whether it matched.
constexpr HANDLE32 kHandle = 0x7E570001u;

// The host's service table, copied by SetStartupInfo. The drawing threads read it without a lock,
// so it must be filled before either of them starts.
TPluginStartupInfo gInfo;

// gMutex guards everything below it.
std::mutex gMutex;
std::vector<std::string> gLog;
// The number, not the name, identifies an entry: it travels to the host in NumberOfLinks, and
// DeleteFiles finds the entry by it, since names may repeat.
struct Entry {
  std::string name;
  std::string title;
  int number = 0;
};
std::vector<Entry> gEntries;
int gNextNumber = 1;
// GetFindData adds each block and FreeFindData removes it, so whatever remains here is still held
// by the host; TestPluginLog reports the count.
std::set<const TPluginPanelItem*> gBlocks;  // handed out, not yet freed
// What GetFindData answers: Normal gives full items, Negative succeeds with a count of -3, Fail
// returns 0, and Nulls claims custom columns but leaves their pointer null.
enum class FindMode { Normal, Negative, Fail, Nulls } gFindMode = FindMode::Normal;
bool gFullCommandLine = false;
bool gNoSizeOrTime = false;  // the panel's items have no sizes or times

std::atomic<bool> gDrawing{false};
std::thread gDrawThread;

// Takes gMutex, which is not recursive: code that already holds it must push to gLog directly, as
// GetFindData does.
void record(const std::string& line) {
  std::lock_guard lock(gMutex);
  gLog.push_back(line);
}

// The caller holds gMutex. A deletion does not give a number back; numbering restarts at 1 only
// when the list is rebuilt.
void addEntry(const std::string& name, const std::string& title) {
  gEntries.push_back({name, title, gNextNumber++});
}

void resetEntries() {
  gEntries.clear();
  gNextNumber = 1;
  addEntry("alpha.mp3", "Alpha");
  addEntry("beta.mp3", "Beta");
  addEntry("gamma.mp3", "Gamma");
  addEntry("beta.mp3", "Beta again");  // the same name twice
}

// Runs on gDrawThread and calls the host from there, alongside the host's own threads. Every pass
// asks for the layout anew, so the line follows the panels when they are resized or hidden.
void drawLoop() {
  int n = 0;
  while (gDrawing) {
    TPanelInfo pi;
    gInfo.Control(INVALID_HANDLE_VALUE32, FCTL_GETPANELSHORTINFO, &pi);
    TWindowInfo wi{};
    // In Far's API, position -1 asks for the current window, so the line is drawn only while the
    // panels are in front.
    wi.Pos = -1;
    gInfo.AdvControl(gInfo.ModuleNumber, ACTL_GETWINDOWINFO, reinterpret_cast<intptr_t>(&wi));
    intptr_t settings = gInfo.AdvControl(gInfo.ModuleNumber, ACTL_GETINTERFACESETTINGS, 0);
    int color =
        static_cast<int>(gInfo.AdvControl(gInfo.ModuleNumber, ACTL_GETCOLOR, COL_PANELTEXT));
    COORD size{};
    gInfo.AdvControl(gInfo.ModuleNumber, ACTL_GETCONSOLESIZE, reinterpret_cast<intptr_t>(&size));
    // Draws only when a free row lies between the panels and the command line. With 24 rows, a key
    // bar and Bottom 20, 20 + 1 + 1 = 22 < 23, so row 21 is used; with Bottom 21 the sum is 23 and
    // nothing is drawn.
    int keyBar = (settings & FIS_SHOWKEYBAR) ? 1 : 0;
    if (pi.Visible && wi.WndType == WTYPE_PANELS && pi.PanelRect.Bottom + 1 + keyBar < size.Y - 1) {
      char line[64];
      std::snprintf(line, sizeof line, "STATUS %06d", n++ % 1000000);
      gInfo.Text(0, pi.PanelRect.Bottom + 1, color, line);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// One cell that changes `hz` times a second (the benchmark's "something changes" screen).
std::atomic<bool> gTicking{false};
std::thread gTickThread;

// hz must be above 0, as it divides below; SetStartupInfo checks that. At 50 the pause is 20000
// microseconds, and the time spent in Text comes on top.
void tickLoop(int hz) {
  int n = 0;
  while (gTicking) {
    char c[2] = {static_cast<char>('0' + n++ % 10), 0};
    gInfo.Text(1, 0, 0x1E, c);
    std::this_thread::sleep_for(std::chrono::microseconds(1000000 / hz));
  }
}

// Each flag is cleared before its join, or the join would wait for ever. The joinable checks let
// this run when no thread was started, or a second time, as when ExitFAR follows "draw-stop".
void stopDrawing() {
  gTicking = false;
  if (gTickThread.joinable()) gTickThread.join();
  gDrawing = false;
  if (gDrawThread.joinable()) gDrawThread.join();
}

// Joins the names as "a.mp3|b.mp3". strnlen stops at the field's 260 bytes because a name that
// fills the field has no terminator.
std::string names(const TPluginPanelItem* items, int32_t n) {
  std::string out;
  for (int32_t i = 0; i < n; ++i) {
    if (i) out += "|";
    out += std::string(items[i].FindData.cFileName, strnlen(items[i].FindData.cFileName, 260));
  }
  return out;
}

}  // namespace

extern "C" {

// The sink runs with gMutex held, so it must not call back into an entry point that records or
// locks. The line pointer is good only during the call. Reading does not empty the log.
PLUGIN_EXPORT void TestPluginLog(void (*sink)(const char* line, void* ctx), void* ctx) {
  std::lock_guard lock(gMutex);
  for (const std::string& l : gLog) sink(l.c_str(), ctx);
  if (!gBlocks.empty()) sink(("blocks outstanding " + std::to_string(gBlocks.size())).c_str(), ctx);
}

PLUGIN_EXPORT void TestPluginCommand(const char* command) {
  std::string c = command ? command : "";
  if (c == "draw-start") {
    // exchange returns the old value, so a second "draw-start" does nothing; assigning over a
    // thread that is still running would end the process.
    if (!gDrawing.exchange(true)) gDrawThread = std::thread(drawLoop);
    return;
  }
  if (c == "draw-stop") {
    stopDrawing();
    return;
  }
  std::lock_guard lock(gMutex);
  if (c == "reset") {
    // The module may stay loaded between two hosts of one test program: start afresh.
    gLog.clear();
    // gBlocks is not cleared with the rest: a block the host still holds must stay known, or
    // FreeFindData would reject it.
    gFindMode = FindMode::Normal;
    gFullCommandLine = false;
    gNoSizeOrTime = false;
    resetEntries();
  } else if (c == "negative")
    gFindMode = FindMode::Negative;
  else if (c == "fail")
    gFindMode = FindMode::Fail;
  else if (c == "nulls")
    gFindMode = FindMode::Nulls;
  else if (c == "normal")
    gFindMode = FindMode::Normal;
  else if (c == "fullcmdline")
    gFullCommandLine = true;
  else if (c == "nosizeortime")
    gNoSizeOrTime = true;
  else if (c.rfind("many ", 0) == 0) {
    // Replaces the whole list: "many 3" leaves track0.ogg to track2.ogg, numbered 1 to 3. Text
    // that is no number counts as 0 and gives an empty list.
    gEntries.clear();
    gNextNumber = 1;
    int n = std::atoi(c.c_str() + 5);
    for (int i = 0; i < n; ++i)
      addEntry("track" + std::to_string(i) + ".ogg", "Track " + std::to_string(i));
  }
}

PLUGIN_EXPORT void SetStartupInfo(const TPluginStartupInfo* info) {
  // Comes first because the tick thread and the GetMsg calls below go through gInfo.
  gInfo = *info;
  {
    // The lock ends with this block, since record() below takes the same mutex.
    std::lock_guard lock(gMutex);
    resetEntries();
  }
  if (const char* hz = std::getenv("TESTPLUGIN_TICK_HZ"); hz && std::atoi(hz) > 0) {
    gTicking = true;
    gTickThread = std::thread(tickLoop, std::atoi(hz));
  }
  // Asks for message 0 and for number 999. The second answer is logged in quotes, which tells an
  // empty string from a null pointer.
  const char* m0 = gInfo.GetMsg(gInfo.ModuleNumber, 0);
  const char* missing = gInfo.GetMsg(gInfo.ModuleNumber, 999);
  record(std::string("SetStartupInfo msg0=") + (m0 ? m0 : "(null)") +
         " missing=" + (missing ? "\"" + std::string(missing) + "\"" : "(null)"));
}

PLUGIN_EXPORT void ExitFAR(void) {
  // The threads must be finished before this returns: they run this module's code and call the
  // host's services.
  stopDrawing();
  record("ExitFAR");
}

PLUGIN_EXPORT void GetPluginInfo(TPluginInfo* info) {
  // Static, because the host reads these arrays through the pointers in info after this function
  // has returned.
  static const char* disk[] = {"Test disk"};
  static const char* menu[] = {"Test plugin"};
  info->Flags = PF_PRELOAD | PF_EDITOR | PF_VIEWER;
  {
    std::lock_guard lock(gMutex);
    if (gFullCommandLine) info->Flags |= PF_FULLCMDLINE;
  }
  info->DiskMenuStrings = disk;
  info->DiskMenuStringsNumber = 1;
  info->PluginMenuStrings = menu;
  info->PluginMenuStringsNumber = 1;
  info->CommandPrefix = "tp:testplug";
}

PLUGIN_EXPORT HANDLE32 OpenPlugin(int32_t from, intptr_t item) {
  // item is a pointer to text only for OPEN_COMMANDLINE; for any other origin it is a plain number
  // and must not be dereferenced.
  std::string what =
      from == OPEN_COMMANDLINE && item ? reinterpret_cast<const char*>(item) : std::to_string(item);
  record("OpenPlugin from=" + std::to_string(from) + " item=" + what);
  return from <= OPEN_PLUGINSMENU || from == OPEN_COMMANDLINE ? kHandle : INVALID_HANDLE_VALUE32;
}

PLUGIN_EXPORT void GetOpenPluginInfo(HANDLE32 h, TOpenPluginInfo* info) {
  if (h != kHandle) return;
  static const char* titles[] = {" No", "Title", "Name"};
  // Three columns: C0 is the first custom column, which GetFindData fills with the entry's number,
  // Z the description and N the name. Width 0 leaves that column to take the remaining space.
  static TPanelMode mode{"C0,Z,N", "4,0,12", titles, 0, 0, 0, 0, nullptr, nullptr, {0, 0}};
  static TKeyBarTitles keys{};
  // The arrays count from 0, so index 9 is Ctrl+F10 and index 6 below is F7.
  keys.CtrlTitles[9] = "Tested";
  keys.Titles[6] = "Mine";
  info->Flags = OPIF_SHOWPRESERVECASE;
  {
    std::lock_guard lock(gMutex);
    if (gNoSizeOrTime) info->Flags |= OPIF_NOSIZEORTIME;
  }
  info->Format = "test";
  info->PanelTitle = "Test panel";
  info->PanelModesArray = &mode;
  info->PanelModesNumber = 1;
  info->StartPanelMode = '0';
  info->KeyBar = &keys;
}

PLUGIN_EXPORT void ClosePlugin(HANDLE32 h) {
  record("ClosePlugin " + std::to_string(h == kHandle));
}

// On success the host holds the block until it passes it to FreeFindData. On a refusal, *items and
// *n are left as they were.
PLUGIN_EXPORT int32_t GetFindData(HANDLE32 h, TPluginPanelItem** items, int32_t* n,
                                  int32_t opMode) {
  (void)opMode;
  if (h != kHandle) return 0;
  std::lock_guard lock(gMutex);
  if (gFindMode == FindMode::Fail) {
    gLog.push_back("GetFindData refused");
    return 0;
  }
  gLog.push_back("GetFindData ok");
  if (gFindMode == FindMode::Negative) {
    *items = new TPluginPanelItem[1]();
    *n = -3;
    gBlocks.insert(*items);
    return 1;
  }
  size_t count = gEntries.size();
  // The parentheses zero every item, so pointers not set below are null, which FreeFindData relies
  // on. The extra item keeps the block from having no elements when the list is empty.
  TPluginPanelItem* block = new TPluginPanelItem[count + 1]();
  for (size_t i = 0; i < count; ++i) {
    TPluginPanelItem& it = block[i];
    const Entry& e = gEntries[i];
    it.FindData.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    std::memset(it.FindData.cFileName, 'x', sizeof it.FindData.cFileName);  // no terminator
    // Copies the terminator too when it fits: "beta.mp3" takes 9 bytes and the x filler follows
    // it. A name of 260 bytes or more is cut and has no terminator.
    std::memcpy(it.FindData.cFileName, e.name.c_str(), std::min<size_t>(e.name.size() + 1, 260));
    it.NumberOfLinks = static_cast<uint32_t>(e.number);
    if (gFindMode != FindMode::Nulls) {
      // The strings come from strdup and the array from new[]; FreeFindData matches them with free
      // and delete[].
      it.Description = strdup(e.title.c_str());
      it.CustomColumnData = new char*[2];
      char buf[16];
      std::snprintf(buf, sizeof buf, "%3d", e.number);
      it.CustomColumnData[0] = strdup(buf);
      it.CustomColumnData[1] = strdup("0:00");
      it.CustomColumnNumber = 2;
    } else {
      it.CustomColumnNumber = 2;  // claims columns, gives none
    }
  }
  *items = block;
  *n = static_cast<int32_t>(count);
  gBlocks.insert(block);
  return 1;
}

PLUGIN_EXPORT void FreeFindData(HANDLE32 h, TPluginPanelItem* items, int32_t n) {
  (void)h;
  std::lock_guard lock(gMutex);
  // Erasing first means an unknown or already freed pointer is logged but never dereferenced.
  if (!gBlocks.erase(items)) {
    gLog.push_back("FreeFindData UNKNOWN BLOCK");
    return;
  }
  // n is the host's count, not one kept here; with the -3 of Negative mode the loop does not run
  // and only the array is deleted.
  for (int32_t i = 0; i < n; ++i) {
    std::free(items[i].Description);
    if (items[i].CustomColumnData) {
      std::free(items[i].CustomColumnData[0]);
      std::free(items[i].CustomColumnData[1]);
      delete[] items[i].CustomColumnData;
    }
  }
  delete[] items;
  gLog.push_back("FreeFindData n=" + std::to_string(n));
}

// Name order is the reverse of the numbers; never 0, and an item compared with itself is 1.
PLUGIN_EXPORT int32_t Compare(HANDLE32 h, const TPluginPanelItem* a, const TPluginPanelItem* b,
                              uint32_t mode) {
  if (h != kHandle) return 0;
  // In Far's API, -2 tells the host to use its own comparison for this sort mode.
  if (mode != SM_NAME) return -2;
  return a->NumberOfLinks > b->NumberOfLinks ? -1 : 1;
}

// Returns 1 for a key handled here and 0 to let the host act on it. gMutex is not held during the
// service calls, as the host may call back into entry points that lock it.
PLUGIN_EXPORT int32_t ProcessKey(HANDLE32 h, int32_t key, uint32_t state) {
  if (h != kHandle) return 0;
  record("ProcessKey " + std::to_string(key) + " " + std::to_string(state));
  if (key == KEY_ENTER && state == 0) {
    TPanelInfo pi;
    gInfo.Control(kHandle, FCTL_GETPANELINFO, &pi);
    std::string line = "Enter items=" + std::to_string(pi.ItemsNumber) +
                       " current=" + std::to_string(pi.CurrentItem);
    // An empty panel has no current item to read, so the index is checked before PanelItems is
    // used.
    if (pi.ItemsNumber > 0 && pi.CurrentItem >= 0 && pi.CurrentItem < pi.ItemsNumber)
      line += " links=" + std::to_string(pi.PanelItems[pi.CurrentItem].NumberOfLinks);
    record(line);
    return 1;
  }
  if (key == 'x' && state == 0) return 1;  // swallowed: the host must not see it
  if (key == 'm' && state == PKF_ALT) {
    TFarMenuItemEx items[3]{};
    std::strcpy(items[0].Text, "First");
    items[1].Flags = MIF_SEPARATOR;
    std::strcpy(items[2].Text, "Third");
    items[2].Flags = MIF_SELECTED;
    // FMENU_USEEXT tells the host that the array holds TFarMenuItemEx; without it the items would
    // be read with the layout of the plain menu item.
    int32_t r = gInfo.Menu(gInfo.ModuleNumber, -1, -1, 0, FMENU_AUTOHIGHLIGHT | FMENU_USEEXT,
                           "Test menu", "", "Contents", nullptr, nullptr, items, 3);
    record("Menu " + std::to_string(r));
    return 1;
  }
  if (key == 'b' && state == PKF_ALT) {
    // With FMSG_ALLINONE the text is one string split at newlines, its first line being the title;
    // hence the cast and the item count of 0.
    const char* text = "Test box\nFirst line\nSecond line";
    int32_t r = gInfo.Message(gInfo.ModuleNumber, FMSG_WARNING | FMSG_ALLINONE | FMSG_MB_OK,
                              "Contents", reinterpret_cast<const char* const*>(text), 0, 0);
    record("Message " + std::to_string(r));
    return 1;
  }
  if (key == 'h' && state == PKF_ALT) {
    int32_t r = gInfo.ShowHelp(gInfo.ModuleName, nullptr, FHELP_SELFHELP);
    record("ShowHelp " + std::to_string(r));
    return 1;
  }
  if (key == 'r' && state == PKF_ALT) {
    TPanelRedrawInfo ri{0, 0};
    gInfo.Control(kHandle, FCTL_REDRAWPANEL, &ri);
    gInfo.Control(kHandle, FCTL_UPDATEPANEL, nullptr);
    record("Redraw");
    return 1;
  }
  return 0;
}

PLUGIN_EXPORT int32_t PutFiles(HANDLE32 h, TPluginPanelItem* items, int32_t n, int32_t move,
                               int32_t opMode) {
  (void)opMode;
  if (h != kHandle) return 0;
  char cwd[4096] = "";
  if (!::getcwd(cwd, sizeof cwd)) cwd[0] = 0;
  record("PutFiles cwd=" + std::string(cwd) + " move=" + std::to_string(move) +
         " names=" + names(items, n));
  // A move is refused only after it was recorded, so the log shows the request while the list
  // stays unchanged.
  if (move) return 0;
  std::lock_guard lock(gMutex);
  for (int32_t i = 0; i < n; ++i)
    addEntry(std::string(items[i].FindData.cFileName, strnlen(items[i].FindData.cFileName, 260)),
             "Added");
  return 1;
}

PLUGIN_EXPORT int32_t DeleteFiles(HANDLE32 h, TPluginPanelItem* items, int32_t n, int32_t opMode) {
  (void)opMode;
  if (h != kHandle) return 0;
  TPanelInfo pi;
  // The cursor is read before anything is erased, as its old index is what the redraw below
  // restores.
  gInfo.Control(kHandle, FCTL_GETPANELSHORTINFO, &pi);
  std::string numbers;
  {
    std::lock_guard lock(gMutex);
    for (int32_t i = 0; i < n; ++i) {
      numbers += (i ? "," : "") + std::to_string(items[i].NumberOfLinks);
      // Numbers are unique, so one match is enough: deleting number 4 removes the second
      // "beta.mp3" and keeps number 2. The break also ends the walk once erase has shifted the
      // entries.
      for (size_t k = 0; k < gEntries.size(); ++k)
        if (gEntries[k].number == static_cast<int>(items[i].NumberOfLinks)) {
          gEntries.erase(gEntries.begin() + static_cast<long>(k));
          break;
        }
    }
  }
  record("DeleteFiles numbers=" + numbers + " current=" + std::to_string(pi.CurrentItem) +
         " top=" + std::to_string(pi.TopPanelItem));
  // The item after the deleted one takes its place: the same index in the shorter list.
  TPanelRedrawInfo ri{pi.CurrentItem, pi.TopPanelItem};
  // Called after the lock is released, since the host may come back into this plugin while it
  // redraws.
  gInfo.Control(kHandle, FCTL_REDRAWPANEL, &ri);
  return 1;
}

}  // extern "C"
