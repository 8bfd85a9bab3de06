// Trace.cpp: the trace log's state, settings, record layout and file appends; LoopStr.
#include "trace/Trace.h"

#include <fcntl.h>
#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

#include "ConsoleText.h"
#include "SafeFile.h"
#include "registry/registry.h"

namespace {

constexpr std::string_view TraceKeyPath = "\\Software\\Far\\Plugins\\Lirovanto";
constexpr std::uint8_t DefaultFromSeverity = TraceDefaultFromSeverity;
constexpr std::size_t MaxFileNameLength = 255;
constexpr std::size_t IdWidth = 20;
constexpr std::size_t SeverityWidth = 3;
constexpr std::string_view LineEnd = "\r\n";
constexpr std::string_view OutsideHint = "Previous function return was outside trace system...";

// A locale of its own for the time field, released with the state.
struct TLocaleRelease {
  void operator()(locale_t Locale) const { freelocale(Locale); }
};
using TOwnedLocale = std::unique_ptr<std::remove_pointer_t<locale_t>, TLocaleRelease>;

// Everything the trace log keeps, one set per process, guarded by TraceLock.
struct TTraceState {
  bool TraceEnabled = false;
  std::string TraceFileName;  // empty: the settings are not read yet
  std::uint8_t TraceFromSeverity = DefaultFromSeverity;
  std::vector<std::string> TraceFunctionPath;  // outermost first
  std::vector<std::string> DebugTracesToLog;   // nothing adds to it
  TTraceClock Clock = nullptr;
  TOwnedLocale TimeLocale;  // the user's LC_TIME, read at the first header
};

// TraceLock serialises every record of every thread, the file included. Re-entrant so that a
// record may log the hint it brings while still holding it.
std::recursive_mutex TraceLock;
TTraceState State;

// The settings as the registry holds them; an absent value (or one of the wrong type) is
// empty.
struct TTraceSettings {
  std::optional<bool> Enabled;
  std::string FileName;
  std::optional<std::uint8_t> FromSeverity;
};

std::string_view Label(TTraceType TraceType) {
  switch (TraceType) {
    case trInformation: return "Information ";
    case trHint: return "Hint        ";
    case trFunctionEnter: return "Function  <-";
    case trFunctionLeave: return "Function  ->";
    case trDebug: return "Debug       ";
    case trRaise: return "Error       ";
    default: return "Unknown     ";
  }
}

// Cuts Text to at most Limit bytes without splitting a UTF-8 character.
std::string CutAtCharacter(std::string Text, std::size_t Limit) {
  if (Text.size() <= Limit) return Text;
  std::size_t length = Limit;
  while (length > 0 && (static_cast<unsigned char>(Text[length]) & 0xC0) == 0x80) --length;
  Text.resize(length);
  return Text;
}

bool IsSpaceOrControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7F;
}

std::string_view Trim(std::string_view Text) {
  while (!Text.empty() && IsSpaceOrControl(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsSpaceOrControl(Text.back())) Text.remove_suffix(1);
  return Text;
}

void AppendEscaped(std::string& Out, unsigned char Byte) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", Byte);
  Out += text;
}

// Text with every control byte written as \xNN, so that the file shows the same in any
// terminal: C0 controls and DEL, C1 controls (raw or UTF-8 encoded) and bytes that start no
// UTF-8 character. Printable text stays as it is. Unlike escapeControls (ConsoleText.h), each
// byte of a control character is written as \xNN: the trace is read byte for byte (grep, a hex
// view), so a C1 control shows as the two bytes that stand in the file.
std::string Escaped(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size();) {
    const lirovanto::text::Char c = lirovanto::text::decodeAt(Text, i);
    if (c.valid() && !lirovanto::text::isControl(c.code)) {
      out.append(Text.substr(i, c.length));
    } else {
      for (std::size_t k = 0; k < c.length; ++k)
        AppendEscaped(out, static_cast<unsigned char>(Text[i + k]));
    }
    i += c.length;
  }
  return out;
}

std::tm SystemClock() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// The time field: the user's short date, a space, the long time.
std::string TimeText() {
  if (State.TimeLocale == nullptr) {
    State.TimeLocale.reset(newlocale(LC_TIME_MASK, "", locale_t{}));
    if (State.TimeLocale == nullptr) {
      State.TimeLocale.reset(newlocale(LC_TIME_MASK, "C", locale_t{}));
    }
  }
  const std::tm now = State.Clock != nullptr ? State.Clock() : SystemClock();
  char text[128];
  std::size_t length = 0;
  // The locale decides the date's layout, two-digit years included.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-y2k"
  if (State.TimeLocale != nullptr) {
    length = strftime_l(text, sizeof text, "%x %X", &now, State.TimeLocale.get());
  } else {
    length = std::strftime(text, sizeof text, "%x %X", &now);
  }
#pragma GCC diagnostic pop
  return std::string(text, length);
}

std::string Header(TTraceType TraceType, std::string_view TraceId, std::uint8_t Severity) {
  std::string line = TimeText();
  line += "   ";
  line += Label(TraceType);
  if (!TraceId.empty()) {
    line += "   ";
    line += TraceId;
  }
  if (TraceId.size() < IdWidth) line.append(IdWidth - TraceId.size(), ' ');
  const std::string severity = std::to_string(Severity);
  line += "   ";
  line += severity;
  if (severity.size() < SeverityWidth) line.append(SeverityWidth - severity.size(), ' ');
  if (!State.TraceFunctionPath.empty()) {
    line += "   ";
    for (const std::string& id : State.TraceFunctionPath) {
      line += '\\';
      line += id;
    }
  }
  line += LineEnd;
  return line;
}

bool IsDefaultFile(const std::string& FileName) { return FileName == TraceDefaultFileName(); }

// Opens the trace file for appending: three attempts 10 and 20 ms apart when it exists, one
// attempt to create it when it does not. Never blocks on a FIFO, never follows a link another
// user made nor appends to another user's file (lirovanto::files::openForAppending). Returns
// -1 on failure.
int OpenTraceFile(const std::string& FileName) {
  struct stat info {};
  if (::stat(FileName.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return -1;  // a folder never becomes writable by waiting
    for (const int waitMs : {0, 10, 20}) {
      if (waitMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
      const int fd = lirovanto::files::openForAppending(FileName, false);
      if (fd >= 0) return fd;
    }
    return -1;
  }
  if (IsDefaultFile(FileName)) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(FileName).parent_path(), ignored);
  }
  return lirovanto::files::openForAppending(FileName, true,
                                            0600);  // records may hold private names
}

bool WriteAll(int fd, std::string_view Data) {
  while (!Data.empty()) {
    const ssize_t written = ::write(fd, Data.data(), Data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    Data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void WriteRecord(std::string_view TraceStr, TTraceType TraceType, std::string_view TraceId,
                 std::uint8_t Severity) {
  const int fd = OpenTraceFile(State.TraceFileName);
  if (fd < 0) return;
  std::string record;
  if (TraceType != trDebugNoHeader) record = Header(TraceType, TraceId, Severity);
  if (!TraceStr.empty()) {
    record += "  ";
    record += Escaped(Trim(TraceStr));
    record += LineEnd;
  }
  WriteAll(fd, record);
  ::close(fd);
}

void PrintHint(std::string_view TraceStr) {
  std::string line = "Hint: ";
  line += Escaped(TraceStr);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

TTraceSettings ReadSettings() {
  using namespace lirovanto::registry;
  TTraceSettings settings;
  Key key;
  if (Key::open_for_reading(TraceKeyPath, key) != Status::ok) return settings;
  std::uint32_t number = 0;
  if (key.read_dword("TraceEnabled", number) == Status::ok) settings.Enabled = number != 0;
  std::string name;
  if (key.read_string("TraceFileName", name) == Status::ok && !name.empty()) {
    settings.FileName = CutAtCharacter(std::move(name), MaxFileNameLength);
  } else {
    settings.FileName = TraceDefaultFileName();
  }
  if (key.read_dword("TraceFromSeverity", number) == Status::ok) {
    std::int32_t severity = static_cast<std::int32_t>(number);
    if (severity > 255) severity = 255;
    settings.FromSeverity = static_cast<std::uint8_t>(severity & 0xFF);
  }
  key.close();
  return settings;
}

// One record, with TraceLock held and the settings read as far as they can be.
void LogLocked(std::string_view TraceStr, TTraceType TraceType, std::string_view TraceId,
               std::uint8_t Severity) {
  if (Severity < State.TraceFromSeverity) return;
  if (TraceType == trDebug) {
    bool listed = false;
    for (const std::string& id : State.DebugTracesToLog) listed = listed || id == TraceId;
    if (!listed) return;
  }
  bool hintDue = false;
  if (TraceType == trFunctionLeave) {
    if (!State.TraceFunctionPath.empty() && State.TraceFunctionPath.back() == TraceId) {
      State.TraceFunctionPath.pop_back();
    } else {
      hintDue = true;
    }
  }
  if (State.TraceEnabled) {
    try {
      WriteRecord(TraceStr, TraceType, TraceId, Severity);
    } catch (...) {
      // a lost record is never reported
    }
  }
  if (TraceType == trFunctionEnter) State.TraceFunctionPath.emplace_back(TraceId);
  if (TraceType == trHint) PrintHint(TraceStr);
  if (TraceType == trRaise) throw std::runtime_error(std::string(TraceStr));
  if (hintDue) LogLocked(OutsideHint, trHint, "", 128);
}

}  // namespace

std::string TraceDefaultFileName() {
  std::string folder;
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') {
    folder = state;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
      const passwd* entry = ::getpwuid(::getuid());
      home = entry != nullptr ? entry->pw_dir : "/tmp";
    }
    folder = std::string(home) + "/.local/state";
  }
  return folder + "/lirovanto/Lirovanto.trace";
}

void TraceInit() {
  TTraceSettings settings;
  try {
    settings = ReadSettings();  // outside the lock: the registry is another component
  } catch (...) {
    return;
  }
  if (settings.FileName.empty()) return;  // no key: try again at the next record
  std::lock_guard lock(TraceLock);
  if (!State.TraceFileName.empty()) return;  // another thread was first
  if (settings.Enabled) State.TraceEnabled = *settings.Enabled;
  if (settings.FromSeverity) State.TraceFromSeverity = *settings.FromSeverity;
  State.TraceFileName = std::move(settings.FileName);
}

TTraceOptions TraceGetOptions() {
  TTraceOptions options;
  TTraceSettings settings;
  try {
    settings = ReadSettings();
  } catch (...) {
    // the defaults
  }
  if (settings.Enabled) options.Enabled = *settings.Enabled;
  if (settings.FromSeverity) options.FromSeverity = *settings.FromSeverity;
  options.FileName = settings.FileName.empty() ? TraceDefaultFileName() : settings.FileName;
  return options;
}

bool TraceSetOptions(const TTraceOptions& Options) {
  using namespace lirovanto::registry;
  const std::string fallback = TraceDefaultFileName();
  std::string name = CutAtCharacter(Options.FileName, MaxFileNameLength);
  if (name == fallback) name.clear();
  bool stored = false;
  try {
    Key key;
    if (Key::open_for_writing(TraceKeyPath, key) == Status::ok) {
      // A failed write spoils the transaction: close() reports it.
      key.write_dword("TraceEnabled", Options.Enabled ? 1 : 0);
      key.write_dword("TraceFromSeverity", Options.FromSeverity);
      if (name.empty()) {
        key.delete_value("TraceFileName");
      } else {
        key.write_string("TraceFileName", name);
      }
      stored = key.close() == Status::ok;
    }
  } catch (...) {
    stored = false;
  }
  std::lock_guard lock(TraceLock);
  State.TraceEnabled = Options.Enabled;
  State.TraceFromSeverity = Options.FromSeverity;
  State.TraceFileName = name.empty() ? fallback : name;
  return stored;
}

namespace {

// Reads the settings unless they are read (while the key is missing: every time).
void ReadSettingsOnce() {
  bool settingsRead = false;
  {
    std::lock_guard lock(TraceLock);
    settingsRead = !State.TraceFileName.empty();
  }
  if (!settingsRead) TraceInit();
}

}  // namespace

void TraceLog(std::string_view TraceStr, TTraceType TraceType, std::string_view TraceId,
              std::uint8_t Severity) {
  ReadSettingsOnce();

  std::lock_guard lock(TraceLock);
  try {
    LogLocked(TraceStr, TraceType, TraceId, Severity);
  } catch (const std::runtime_error&) {
    if (TraceType == trRaise) throw;
  } catch (...) {
    // out of memory while tracing: the record is lost
  }
}

bool TraceWanted(std::uint8_t Severity) {
  ReadSettingsOnce();
  std::lock_guard lock(TraceLock);
  return State.TraceEnabled && Severity >= State.TraceFromSeverity;
}

std::string LoopStr(std::string_view Str, int Count) {
  std::string result;
  for (int i = 0; i < Count; ++i) result += Str;
  return result;
}

void TraceSetClock(TTraceClock Clock) {
  std::lock_guard lock(TraceLock);
  State.Clock = Clock;
}

void TraceReset() {
  std::lock_guard lock(TraceLock);
  State = TTraceState{};
}
