// RemoteAdd.cpp: the remote add, the adds going on, and how each of them is stopped.
#include "plugin/RemoteAdd.h"

#include <sys/stat.h>

#include <atomic>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "playlist/AddMusic.h"
#include "playlist/Playlist.h"
#include "plugin/RemoteAddBox.h"
#include "plugin/core/PlayerState.h"
#include "plugin/core/StartupInfo.h"

namespace {

// RunningLock guards Running: the stop sources of the remote adds going on. A leaf lock.
std::mutex RunningLock;
std::list<std::stop_source*> Running;

// An add's place in Running for its lifetime.
class TRunning {
 public:
  explicit TRunning(std::stop_source& Source) {
    std::lock_guard lock(RunningLock);
    Place_ = Running.insert(Running.end(), &Source);
  }
  ~TRunning() {
    std::lock_guard lock(RunningLock);
    Running.erase(Place_);
  }
  TRunning(const TRunning&) = delete;
  TRunning& operator=(const TRunning&) = delete;

 private:
  std::list<std::stop_source*>::iterator Place_;
};

// One path of the request as the add code takes it (its full name, whether it is a folder),
// or nothing for a path that names nothing. A symbolic link the user named is followed.
std::optional<TAddItem> ItemOf(std::string Path) {
  if (Path.empty() || Path[0] != '/') throw std::runtime_error("not an absolute path: " + Path);
  if (Path.find('\0') != std::string::npos) return std::nullopt;
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  struct stat st {};
  if (::stat(Path.c_str(), &st) != 0) return std::nullopt;
  return TAddItem{Path, S_ISDIR(st.st_mode)};
}

}  // namespace

std::vector<std::string> RemoteAdd(const std::vector<std::string>& Paths, std::stop_token Stop) {
  std::vector<TAddItem> items;
  std::vector<std::string> missing;
  for (const std::string& path : Paths) {
    if (std::optional<TAddItem> item = ItemOf(path))
      items.push_back(std::move(*item));
    else
      missing.push_back(path);
  }
  FMOD_SYSTEM* system = nullptr;
  {
    std::lock_guard lock(PlayerLock);
    system = FmodSystem;
  }
  std::stop_source own;
  const std::stop_callback follow(Stop, [&own] { own.request_stop(); });
  const TRunning running(own);
  std::atomic<bool> keep{false};
  TAddOutcome outcome;
  {
    TRemoteAddBox box([&](bool Keep) {
      keep = Keep;
      own.request_stop();
    });
    // Full names in the items: the add joins them to an empty folder.
    outcome = CollectMusic(system, "", items, [&](const TAddProgress& Progress) {
      box.Update(Progress);
      return !own.stop_requested();
    });
  }
  if (outcome.Stopped && !keep) throw std::runtime_error("the add was stopped");
  {
    std::lock_guard lock(PlayerLock);
    Playlist.insert(Playlist.end(), outcome.Entries.begin(), outcome.Entries.end());
  }
  PlayerWakeMonitor();  // the status line counts the entries
  SavePlaylist();
  // Carried out later on the host's main thread, from whichever thread asks.
  if (StartupInfo.Control != nullptr) StartupInfo.Control(PLUGIN_HANDLE, FCTL_UPDATEPANEL, nullptr);
  const std::size_t leftOut = LeftOutCount(outcome);
  std::vector<std::string> answer = {"ok", std::to_string(outcome.Entries.size()),
                                     std::to_string(leftOut)};
  answer.insert(answer.end(), missing.begin(), missing.end());
  return answer;
}

std::size_t CancelRemoteAdds() {
  std::lock_guard lock(RunningLock);
  std::size_t told = 0;
  for (std::stop_source* source : Running) {
    if (source->request_stop()) ++told;
  }
  return told;
}
