// MprisServer.cpp: starting and stopping the D-Bus server with the player's engine behind it.
#include "plugin/MprisServer.h"

#include <memory>
#include <stdexcept>

#include "mpris/Server.h"
#include "plugin/MprisPlayer.h"
#include "plugin/core/PlayerState.h"
#include "trace/Trace.h"

namespace {

// Written by SetStartupInfo and ExitFAR only, on the host's main thread.
std::unique_ptr<TMprisPlayer> Player;
std::unique_ptr<lirovanto::mpris::Server> Server;

void Note(const std::string& Text) {
  TraceLog("No media player bus: " + Text, trDebugNoHeader, "", 128);
}

lirovanto::mpris::Identity PlayerIdentity() {
  return {"lirovanto",
          "Lirovanto",
          {"file"},
          {"audio/mpeg", "audio/ogg", "audio/opus", "audio/flac", "audio/x-flac", "audio/wav",
           "audio/x-wav", "audio/aiff", "audio/x-aiff", "audio/aac", "audio/mp4", "audio/x-ms-wma",
           "audio/x-mod", "audio/x-s3m", "audio/x-xm", "audio/x-it"}};
}

}  // namespace

void MprisServerStart() {
  try {
    Player = std::make_unique<TMprisPlayer>();
    Server = std::make_unique<lirovanto::mpris::Server>(*Player, PlayerIdentity(), PlayerChangeFd(),
                                                        &Note);
  } catch (const std::exception& e) {
    Note(e.what());
  }
}

void MprisServerStop() {
  Server.reset();
  Player.reset();
}
