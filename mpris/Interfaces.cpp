// Interfaces.cpp: the methods and properties of the root and Player interfaces as sd-bus
// tables. Every handler turns an exception into a D-Bus error: none crosses into sd-bus.
#include "mpris/Interfaces.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "ConsoleText.h"

namespace lirovanto::mpris {
namespace {

// Throws for a failed sd-bus call; the handler's guard turns it into the caller's error.
void check(int result) {
  // sd-bus reports failure as a negative errno value, hence the sign change for strerror.
  if (result < 0) throw std::runtime_error(std::strerror(-result));
}

// Text as D-Bus takes it: valid UTF-8, every byte that is not part of a character replaced.
std::string utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const text::Char c = text::decodeAt(text, i);
    // A NUL is a valid character but is replaced too: D-Bus strings cannot contain one, and the
    // c_str() calls below would end the text there.
    out.append(c.valid() && c.code != 0 ? text.substr(i, c.length) : "\uFFFD");
    i += c.length;
  }
  return out;
}

// self is the Server that addInterfaces registered as user data; the offset 0 in the table entries
// makes sd-bus pass it on unchanged.
Server& serverOf(void* self) { return *static_cast<Server*>(self); }

// Runs a handler's body and passes on its result. sd_bus_error_set returns a negative number,
// which makes sd-bus answer the call with that error. Since the function is noexcept, every body
// that can throw belongs inside it.
template <typename Body>
int guarded(sd_bus_error* error, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    return sd_bus_error_set(error, SD_BUS_ERROR_FAILED, e.what());
  } catch (...) {
    return sd_bus_error_set(error, SD_BUS_ERROR_FAILED, "the request failed");
  }
}

// ---- Values ------------------------------------------------------------------------------

void append(sd_bus_message* m, bool value) { check(sd_bus_message_append(m, "b", int{value})); }
void append(sd_bus_message* m, double value) { check(sd_bus_message_append(m, "d", value)); }
// The "x" format reads a 64-bit integer from the variable arguments, so the parameter has to be
// exactly that wide.
void append(sd_bus_message* m, std::int64_t value) { check(sd_bus_message_append(m, "x", value)); }
void append(sd_bus_message* m, const std::string& value) {
  // sd-bus refuses a string that is not valid UTF-8, so without the conversion one bad tag would
  // make the whole reply fail.
  check(sd_bus_message_append(m, "s", utf8(value).c_str()));
}
void append(sd_bus_message* m, const std::vector<std::string>& values) {
  // An empty list still opens and closes the container, which gives a valid empty array.
  check(sd_bus_message_open_container(m, 'a', "s"));
  for (const std::string& value : values) append(m, value);
  check(sd_bus_message_close_container(m));
}

// One entry of a{sv}: the key and the value in a variant of `type`.
template <typename T>
void appendEntry(sd_bus_message* m, const char* key, const char* type, const T& value) {
  // The containers nest as entry { key, variant { value } } and are closed in the reverse order at
  // the end.
  check(sd_bus_message_open_container(m, 'e', "sv"));
  check(sd_bus_message_append(m, "s", key));
  check(sd_bus_message_open_container(m, 'v', type));
  if constexpr (std::is_same_v<T, std::string>) {
    // Strings and object paths are passed as the character pointer itself, while the last branch
    // passes the address of the value. type has to agree with T there: "x" needs a 64-bit integer,
    // "i" a 32-bit one.
    check(sd_bus_message_append_basic(m, type[0], utf8(value).c_str()));
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    append(m, value);
  } else {
    check(sd_bus_message_append_basic(m, type[0], &value));
  }
  check(sd_bus_message_close_container(m));
  check(sd_bus_message_close_container(m));
}

void appendMetadata(sd_bus_message* m, const Track& track) {
  check(sd_bus_message_open_container(m, 'a', "{sv}"));
  if (track.id.empty()) {
    // Without a track the map holds only this id. The std::string is needed to pick the string
    // branch of appendEntry.
    appendEntry(m, "mpris:trackid", "o", std::string(kNoTrack));
  } else {
    // An "o" value must be a valid object path; for any other id the append fails and the caller
    // gets an error in place of the metadata.
    appendEntry(m, "mpris:trackid", "o", track.id);
    appendEntry(m, "xesam:title", "s", track.title);
    // The artist goes out as a list, although the track has just one string for it. Empty or zero
    // fields are left out and not sent as blanks.
    if (!track.artist.empty())
      appendEntry(m, "xesam:artist", "as", std::vector<std::string>{track.artist});
    if (track.lengthUs > 0) appendEntry(m, "mpris:length", "x", track.lengthUs);
    appendEntry(m, "xesam:url", "s", track.url);
    if (!track.album.empty()) appendEntry(m, "xesam:album", "s", track.album);
    if (track.trackNumber > 0) appendEntry(m, "xesam:trackNumber", "i", track.trackNumber);
    if (!track.artUrl.empty()) appendEntry(m, "mpris:artUrl", "s", track.artUrl);
  }
  check(sd_bus_message_close_container(m));
}

const char* playbackName(Playback playback) {
  switch (playback) {
    case Playback::Playing: return "Playing";
    case Playback::Paused: return "Paused";
    // Falls to the return below, which also answers for a value outside the enumeration. Without a
    // default case the compiler can warn when an enumerator is added.
    case Playback::Stopped: break;
  }
  return "Stopped";
}

// Read in both directions: loopName goes from value to name, setLoop from name to value.
constexpr std::pair<Loop, std::string_view> kLoopNames[] = {
    {Loop::None, "None"}, {Loop::Track, "Track"}, {Loop::Playlist, "Playlist"}};

std::string loopName(Loop loop) {
  for (const auto& [value, name] : kLoopNames)
    if (value == loop) return std::string(name);
  return "None";
}

// ---- Properties --------------------------------------------------------------------------

// A property getter: Value(server) appended as the reply.
template <auto Value>
int get(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
        sd_bus_error* error) {
  // Value is a template argument, so each property gets a plain function whose address fits the
  // table. Its return type selects the append overload and thereby the D-Bus type, which must
  // match the signature in the table.
  return guarded(error, [&] {
    append(reply, Value(serverOf(self)));
    return 1;
  });
}

bool no(Server&) { return false; }
bool yes(Server&) { return true; }
// Serves Rate, MinimumRate and MaximumRate, so the three always agree.
double one(Server&) { return 1.0; }
std::string identity(Server& s) { return s.identity().identity; }
std::vector<std::string> uriSchemes(Server& s) { return s.identity().uriSchemes; }
std::vector<std::string> mimeTypes(Server& s) { return s.identity().mimeTypes; }
// The return type has to be std::string: a const char* would convert to bool and go out as a "b".
std::string playbackStatus(Server& s) { return playbackName(s.state().playback); }
std::string loopStatus(Server& s) { return loopName(s.state().loop); }
bool shuffle(Server& s) { return s.state().shuffle; }
double volume(Server& s) { return s.state().volume; }
std::int64_t position(Server& s) { return s.state().positionUs; }
bool canGoNext(Server& s) { return s.state().canGoNext; }
bool canGoPrevious(Server& s) { return s.state().canGoPrevious; }
bool canPlay(Server& s) { return s.state().canPlay; }
bool canPause(Server& s) { return s.state().canPause; }
bool canSeek(Server& s) { return s.state().canSeek; }

int getMetadata(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                sd_bus_error* error) {
  // Has its own getter because append has no overload for a map of variants.
  return guarded(error, [&] {
    appendMetadata(reply, serverOf(self).state().track);
    return 1;
  });
}

// A property setter: Take(server, message) reads the new value and hands it on.
template <auto Take>
int set(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* self,
        sd_bus_error* error) {
  // error is passed along as well, so a setter can refuse a value with a D-Bus error of its own
  // choice, as setLoop does.
  return guarded(error, [&] { return Take(serverOf(self), value, error); });
}

int setVolume(Server& s, sd_bus_message* value, sd_bus_error*) {
  double volume = 0;
  check(sd_bus_message_read(value, "d", &volume));
  // Out-of-range values are moved to the nearest limit: 1.7 becomes 1.0 and -0.2 becomes 0.0. NaN
  // has to be caught first, as clamp would let it through; it is ignored and the call still
  // succeeds.
  if (!std::isnan(volume)) s.player().setVolume(std::clamp(volume, 0.0, 1.0));
  return 1;
}

int setLoop(Server& s, sd_bus_message* value, sd_bus_error* error) {
  const char* name = nullptr;
  check(sd_bus_message_read(value, "s", &name));
  for (const auto& [loop, loopName] : kLoopNames) {
    // The comparison is exact, including case: "Track" is accepted, "track" ends in the error
    // below.
    if (loopName == name) {
      s.player().setLoop(loop);
      return 1;
    }
  }
  return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "no such loop status: %s", name);
}

int setShuffle(Server& s, sd_bus_message* value, sd_bus_error*) {
  // sd-bus writes a "b" as an int, so reading it into a bool would overrun the variable.
  int shuffle = 0;
  check(sd_bus_message_read(value, "b", &shuffle));
  s.player().setShuffle(shuffle != 0);
  return 1;
}

// The rate stays 1.0: a request for any other is one outside the range and is ignored.
int setRate(Server&, sd_bus_message* value, sd_bus_error*) {
  double rate = 0;
  // The value is read although it is not used, so a message of the wrong type still gets an error.
  check(sd_bus_message_read(value, "d", &rate));
  return 1;
}

// ---- Methods -----------------------------------------------------------------------------

int nothing(sd_bus_message* call, void*, sd_bus_error*) {
  // Raise and Quit are acknowledged without effect, in keeping with CanRaise and CanQuit, which
  // are false.
  return sd_bus_reply_method_return(call, nullptr);
}

// One handler for all methods without arguments; the Player method is a template argument. The
// empty reply is sent only after the action returns, so an exception from it reaches the caller as
// an error.
template <void (Player::*Action)()>
int act(sd_bus_message* call, void* self, sd_bus_error* error) {
  return guarded(error, [&] {
    (serverOf(self).player().*Action)();
    return sd_bus_reply_method_return(call, nullptr);
  });
}

// Seeks by the offset, back to the start at most; beyond the end it moves to the next track.
int seek(sd_bus_message* call, void* self, sd_bus_error* error) {
  return guarded(error, [&] {
    std::int64_t offset = 0;
    check(sd_bus_message_read(call, "x", &offset));
    Server& server = serverOf(self);
    const State& now = server.state();
    // A player that cannot seek still answers with success, and nothing moves.
    if (now.canSeek) {
      // A sum past the range of the position is past any end (or before the start).
      std::int64_t sum = 0;
      // Without this check a huge offset would overflow a signed sum, which is undefined
      // behaviour. At position 10, the largest 64-bit offset gives the largest position, which
      // counts as past the end.
      if (__builtin_add_overflow(now.positionUs, offset, &sum))
        sum = offset > 0 ? std::numeric_limits<std::int64_t>::max() : 0;
      const std::int64_t target = std::max<std::int64_t>(sum, 0);
      // A length of 0 or less counts as unknown and sets no end. A target exactly at the end is
      // still a seek, not a move to the next track.
      if (now.track.lengthUs > 0 && target > now.track.lengthUs) {
        server.player().next();
      } else {
        // seekBy takes a distance, so the limited target is turned back into one: position
        // 5,000,000 and offset -8,000,000 give target 0 and a seek by -5,000,000.
        server.seekBy(target - now.positionUs);
      }
    }
    return sd_bus_reply_method_return(call, nullptr);
  });
}

// Moves to a position of the track named; a stale track id or a position outside the track is
// ignored.
int setPosition(sd_bus_message* call, void* self, sd_bus_error* error) {
  return guarded(error, [&] {
    const char* trackId = nullptr;
    std::int64_t target = 0;
    check(sd_bus_message_read(call, "ox", &trackId, &target));
    Server& server = serverOf(self);
    const State& now = server.state();
    // The id comparison stops a request meant for the previous track from moving the new one. From
    // position 30,000,000 a target of 12,000,000 becomes a seek by -18,000,000. With a length of 0
    // only the target 0 passes.
    if (now.canSeek && now.track.id == trackId && target >= 0 && target <= now.track.lengthUs)
      server.seekBy(target - now.positionUs);
    return sd_bus_reply_method_return(call, nullptr);
  });
}

int openUri(sd_bus_message*, void*, sd_bus_error* error) {
  // Always an error, and the argument is not read.
  return sd_bus_error_set(error, SD_BUS_ERROR_NOT_SUPPORTED,
                          "tracks join this player's playlist from its panel or its remote "
                          "command, not by an address");
}

// ---- The tables --------------------------------------------------------------------------

constexpr auto kConst = SD_BUS_VTABLE_PROPERTY_CONST;
// The flag only tells clients what to expect; the PropertiesChanged signal itself has to be sent
// by whatever changes the state.
constexpr auto kEmits = SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE;

// sd-bus keeps a pointer to the table and does not copy it, so it must have static lifetime. Each
// signature has to match what its getter appends, such as "as" for a vector of strings.
const sd_bus_vtable kRootTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Raise", "", "", &nothing, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Quit", "", "", &nothing, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("CanQuit", "b", &get<no>, 0, kConst),
    SD_BUS_PROPERTY("CanRaise", "b", &get<no>, 0, kConst),
    SD_BUS_PROPERTY("HasTrackList", "b", &get<no>, 0, kConst),
    SD_BUS_PROPERTY("Identity", "s", &get<identity>, 0, kConst),
    SD_BUS_PROPERTY("SupportedUriSchemes", "as", &get<uriSchemes>, 0, kConst),
    SD_BUS_PROPERTY("SupportedMimeTypes", "as", &get<mimeTypes>, 0, kConst),
    SD_BUS_VTABLE_END,
};

// The writable properties repeat the unprivileged flag because without it sd-bus lets only
// privileged callers set them. Position has no change flag, since it moves all the time during
// playback; clients learn of jumps from Seeked.
const sd_bus_vtable kPlayerTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Next", "", "", &act<&Player::next>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Previous", "", "", &act<&Player::previous>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Pause", "", "", &act<&Player::pause>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("PlayPause", "", "", &act<&Player::playPause>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Stop", "", "", &act<&Player::stop>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Play", "", "", &act<&Player::play>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Seek", "x", "", &seek, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetPosition", "ox", "", &setPosition, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("OpenUri", "s", "", &openUri, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("Seeked", "x", 0),
    SD_BUS_PROPERTY("PlaybackStatus", "s", &get<playbackStatus>, 0, kEmits),
    SD_BUS_WRITABLE_PROPERTY("LoopStatus", "s", &get<loopStatus>, &set<setLoop>, 0,
                             kEmits | SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_WRITABLE_PROPERTY("Rate", "d", &get<one>, &set<setRate>, 0,
                             kEmits | SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_WRITABLE_PROPERTY("Shuffle", "b", &get<shuffle>, &set<setShuffle>, 0,
                             kEmits | SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("Metadata", "a{sv}", &getMetadata, 0, kEmits),
    SD_BUS_WRITABLE_PROPERTY("Volume", "d", &get<volume>, &set<setVolume>, 0,
                             kEmits | SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("Position", "x", &get<position>, 0, 0),
    SD_BUS_PROPERTY("MinimumRate", "d", &get<one>, 0, kConst),
    SD_BUS_PROPERTY("MaximumRate", "d", &get<one>, 0, kConst),
    SD_BUS_PROPERTY("CanGoNext", "b", &get<canGoNext>, 0, kEmits),
    SD_BUS_PROPERTY("CanGoPrevious", "b", &get<canGoPrevious>, 0, kEmits),
    SD_BUS_PROPERTY("CanPlay", "b", &get<canPlay>, 0, kEmits),
    SD_BUS_PROPERTY("CanPause", "b", &get<canPause>, 0, kEmits),
    SD_BUS_PROPERTY("CanSeek", "b", &get<canSeek>, 0, kEmits),
    SD_BUS_PROPERTY("CanControl", "b", &get<yes>, 0, kConst),
    SD_BUS_VTABLE_END,
};

}  // namespace

// Both tables go on the same object path with server as user data. The slot argument is null, so
// the registrations last as long as the bus, and server must outlive it. The first negative result
// is returned; if the second call fails, the root interface stays registered.
int addInterfaces(sd_bus* bus, Server& server) {
  const int root =
      sd_bus_add_object_vtable(bus, nullptr, kObjectPath, kRootInterface, kRootTable, &server);
  if (root < 0) return root;
  return sd_bus_add_object_vtable(bus, nullptr, kObjectPath, kPlayerInterface, kPlayerTable,
                                  &server);
}

}  // namespace lirovanto::mpris
