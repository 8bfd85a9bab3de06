// AddMusic.cpp: expanding the items copied onto the playlist into files, and reading their
// titles and lengths on a few threads.
#include "playlist/AddMusic.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "Plural.h"
#include "playlist/MusicFolder.h"
#include "playlist/PlaylistFile.h"
#include "playlist/PlaylistMessages.h"
#include "playlist/TrackInfo.h"

namespace {

std::string Replace(std::string Text, std::string_view Mark, std::string_view By) {
  if (const std::size_t at = Text.find(Mark); at != std::string::npos) {
    Text.replace(at, Mark.size(), By);
  }
  return Text;
}

// The hook of SetAddReadHook, or the environment's pace; ReadHookLock guards it.
std::mutex ReadHookLock;
TAddReadHook ReadHook;

TAddReadHook PaceFromEnvironment() {
  const char* text = std::getenv("LIROVANTO_ADD_PACE_MS");
  const int pace = text != nullptr ? std::atoi(text) : 0;
  if (pace <= 0) return {};
  return [pace](std::size_t) { std::this_thread::sleep_for(std::chrono::milliseconds(pace)); };
}

// The environment is read at each add, so that a test in one process may set the pace for
// the player it starts.
TAddReadHook CurrentReadHook() {
  {
    std::lock_guard lock(ReadHookLock);
    if (ReadHook) return ReadHook;
  }
  return PaceFromEnvironment();
}

// Title and length reading waits on the disk as much as on the processor.
constexpr unsigned MaxReaders = 4;
// Names shown in a line of the summary before "…".
constexpr std::size_t NamesShown = 3;

enum class TSource {
  Chosen,  // chosen by the user: joins even when it cannot play
  Found,   // found in a folder: joins only when it plays
  Listed,  // named by a playlist file: joins only when it plays
};

struct TPending {
  std::string FullName;
  TSource Source = TSource::Chosen;
  std::string ListedTitle;                  // from a playlist file
  std::optional<std::uint32_t> ListedTime;  // from a playlist file
  TTrackInfo Info;
  std::atomic<bool> Done{false};

  TPending(std::string Name, TSource From) : FullName(std::move(Name)), Source(From) {}
  TPending(TPending&& Other) noexcept
      : FullName(std::move(Other.FullName)),
        Source(Other.Source),
        ListedTitle(std::move(Other.ListedTitle)),
        ListedTime(Other.ListedTime) {}

  std::string FileName() const { return FullName.substr(FullName.rfind('/') + 1); }
  // A playlist file that gives both title and length spares opening the file.
  bool NeedsReading() const { return ListedTitle.empty() || !ListedTime.has_value(); }
};

class TCollector {
 public:
  TCollector(FMOD_SYSTEM* System, const TAddGoing& Going) : System_(System), Going_(Going) {}

  // The walk: every item becomes files to read. False once told to stop.
  bool Expand(const std::string& Folder, const std::vector<TAddItem>& Items) {
    for (const TAddItem& item : Items) {
      const std::string fullName = Folder + item.Name;
      if (HoldsNul(fullName)) {
        Outcome_.NotRead.push_back(fullName);
      } else if (item.Folder) {
        Outcome_.Expanded = true;
        if (!Walk(fullName)) return false;
      } else if (IsPlaylistFileName(item.Name)) {
        Outcome_.Expanded = true;
        List(fullName);
      } else {
        Pending_.emplace_back(fullName, TSource::Chosen);
      }
    }
    return true;
  }

  // Reads titles and lengths, this thread among the readers. Each reader reports after each
  // file it read, one reader at a time, so a report that waits holds every reader.
  bool ReadAll() {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex reporting;  // guards Progress_ and the calls of Going_ while reading
    const TAddReadHook hook = CurrentReadHook();
    Progress_.Folder.clear();
    Progress_.Total = Pending_.size();
    const auto readFiles = [&] {
      for (std::size_t i = next++; i < Pending_.size() && !stop; i = next++) {
        if (hook) hook(i);
        Read(Pending_[i]);
        std::lock_guard lock(reporting);
        ++Progress_.Read;
        if (Going_ && !Going_(Progress_)) stop = true;
      }
    };
    std::vector<std::jthread> readers;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned k = 1; k < std::min(cores, MaxReaders) && Pending_.size() > 1; ++k) {
      readers.emplace_back(readFiles);
    }
    readFiles();
    readers.clear();  // joins them
    return !stop;
  }

  TAddOutcome Finish() {
    for (TPending& pending : Pending_) {
      if (pending.Done) Take(pending);
    }
    return std::move(Outcome_);
  }

  void Stopped() { Outcome_.Stopped = true; }

 private:
  bool Walk(const std::string& Folder) {
    TFolderWalk walk = WalkMusicFolder(Folder, [&](const TFolderWalk& Walk, const std::string& At) {
      Progress_.Looked = Looked_ + Walk.Looked;
      Progress_.Folder = At;
      return !Going_ || Going_(Progress_);
    });
    Looked_ += walk.Looked;
    for (std::string& file : walk.Files) Pending_.emplace_back(std::move(file), TSource::Found);
    for (std::string& file : walk.NotAudio) Outcome_.NotMusic.push_back(std::move(file));
    for (std::string& folder : walk.Unreadable) Outcome_.FoldersUnread.push_back(std::move(folder));
    return !walk.Stopped;
  }

  void List(const std::string& FullName) {
    TListedFiles listed = ReadPlaylistFile(FullName);
    if (!listed.Readable) Outcome_.NotRead.push_back(FullName);
    for (TListedFile& file : listed.Files) {
      if (HoldsNul(file.FullName)) {
        Outcome_.NotRead.push_back(std::move(file.FullName));
        continue;
      }
      TPending& pending = Pending_.emplace_back(std::move(file.FullName), TSource::Listed);
      pending.ListedTitle = std::move(file.Title);
      std::replace(pending.ListedTitle.begin(), pending.ListedTitle.end(), '\0', ' ');
      pending.ListedTime = file.Time;
    }
    for (std::string& name : listed.Missing) Outcome_.Missing.push_back(std::move(name));
    for (std::string& name : listed.Addresses) Outcome_.Addresses.push_back(std::move(name));
    for (std::string& name : listed.TooDeep) Outcome_.TooDeep.push_back(std::move(name));
  }

  // A name holding a NUL byte names no file the system can open (the byte ends the name
  // there), and no such name can be stored: it never joins the list.
  static bool HoldsNul(const std::string& Name) { return Name.find('\0') != std::string::npos; }

  void Read(TPending& Pending) const {
    if (Pending.NeedsReading())
      Pending.Info = ReadTrackInfo(System_, Pending.FullName, Pending.FileName());
    Pending.Done = true;
  }

  // Adds the read file to the outcome, or to what was left out.
  void Take(TPending& Pending) {
    const bool cannotPlay = System_ != nullptr && Pending.NeedsReading() && !Pending.Info.Opened;
    if (cannotPlay && Pending.Source != TSource::Chosen) {
      Outcome_.NotRead.push_back(std::move(Pending.FullName));
      return;
    }
    const std::size_t slash = Pending.FullName.rfind('/');
    // A file read tells its own length, which wins over one a playlist file gives.
    const bool timeRead = Pending.Info.Opened && Pending.Info.Time > 0;
    TPlaylistEntry entry{
        Pending.FullName.substr(0, slash + 1), Pending.FullName.substr(slash + 1),
        CutTitle(Pending.ListedTitle.empty() ? Pending.Info.Desc : Pending.ListedTitle),
        timeRead ? Pending.Info.Time : Pending.ListedTime.value_or(Pending.Info.Time)};
    if (entry.Desc.empty()) entry.Desc = entry.FileName;
    entry.Unplayable = cannotPlay;
    Outcome_.Entries.push_back(std::move(entry));
  }

  FMOD_SYSTEM* System_;
  const TAddGoing& Going_;
  std::vector<TPending> Pending_;
  TAddOutcome Outcome_;
  TAddProgress Progress_;
  std::size_t Looked_ = 0;
};

// The last part of a name: a file's name, or a folder's with its ending '/'.
std::string ShortName(const std::string& Name) {
  const std::size_t end = Name.size() > 1 && Name.back() == '/' ? Name.size() - 1 : Name.size();
  const std::size_t slash = Name.rfind('/', end - 1);
  return slash == std::string::npos ? Name : Name.substr(slash + 1);
}

// A name as the summary shows it: a NUL byte, which would end the box's text, as "␀".
std::string Shown(std::string Name) {
  for (std::size_t at = Name.find('\0'); at != std::string::npos; at = Name.find('\0', at)) {
    Name.replace(at, 1, "␀");
  }
  return Name;
}

// One line of the summary, its words in the form that goes with Count; Files says whether
// Names are names of files and folders, shown without their folders, or addresses.
std::string SummaryLine(TFarMsg Message, std::size_t Count, const std::vector<std::string>& Names,
                        bool Files = true) {
  std::string names;
  for (std::size_t i = 0; i < Names.size() && i < NamesShown; ++i) {
    if (i > 0) names += ", ";
    names += Shown(Files ? ShortName(Names[i]) : Names[i]);
  }
  if (Names.size() > NamesShown) names += ", …";
  // The forms are chosen before the names go in, so that braces in a name stay as they are.
  const std::string text = lirovanto::text::withPlural(GetMsg(Message), Count);
  return Replace(Replace(text, "%1", std::to_string(Count)), "%2", names) + '\n';
}

}  // namespace

TAddOutcome CollectMusic(FMOD_SYSTEM* System, const std::string& Folder,
                         const std::vector<TAddItem>& Items, const TAddGoing& Going) {
  TCollector collector(System, Going);
  if (!collector.Expand(Folder, Items) || !collector.ReadAll()) collector.Stopped();
  return collector.Finish();
}

std::string FilledMsg(TFarMsg Message, std::string_view First, std::string_view Second) {
  return Replace(Replace(GetMsg(Message), "%1", First), "%2", Second);
}

void SetAddReadHook(TAddReadHook Hook) {
  std::lock_guard lock(ReadHookLock);
  ReadHook = std::move(Hook);
}

std::size_t CountDuplicates(const std::vector<TPlaylistEntry>& Existing,
                            const std::vector<TPlaylistEntry>& Added) {
  std::set<std::pair<std::string_view, std::string_view>> names;
  for (const TPlaylistEntry& entry : Existing) names.emplace(entry.Path, entry.FileName);
  std::size_t duplicates = 0;
  for (const TPlaylistEntry& entry : Added) {
    if (!names.emplace(entry.Path, entry.FileName).second) ++duplicates;
  }
  return duplicates;
}

std::size_t LeftOutCount(const TAddOutcome& Outcome) {
  return Outcome.NotRead.size() + Outcome.NotMusic.size() + Outcome.FoldersUnread.size() +
         Outcome.Missing.size() + Outcome.Addresses.size() + Outcome.TooDeep.size();
}

std::string AddSummaryText(const TAddOutcome& Outcome) {
  if (!Outcome.Expanded && LeftOutCount(Outcome) == 0 && Outcome.Duplicates == 0) return {};
  std::string text = SummaryLine(MsgAdded, Outcome.Entries.size(), {});
  if (Outcome.Duplicates > 0) text += SummaryLine(MsgAddedDuplicates, Outcome.Duplicates, {});
  const auto line = [&](TFarMsg Message, const std::vector<std::string>& Names, bool Files) {
    if (!Names.empty()) text += SummaryLine(Message, Names.size(), Names, Files);
  };
  line(MsgNotRead, Outcome.NotRead, true);
  line(MsgNotMusic, Outcome.NotMusic, true);
  line(MsgFoldersUnread, Outcome.FoldersUnread, true);
  line(MsgListedMissing, Outcome.Missing, true);
  line(MsgTooDeep, Outcome.TooDeep, true);
  line(MsgAddresses, Outcome.Addresses, false);
  text.pop_back();
  return text;
}
