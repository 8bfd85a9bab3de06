// MprisServer.h: the player on the D-Bus session bus, for desktop media keys and other media
// player clients (mpris/Server.h); its thread sleeps until a message or a change comes.
#pragma once

// Starts the server when the session has a bus; without one (or when it cannot be reached)
// the player goes on without it and only the trace says so. Called from SetStartupInfo,
// after PlayerInit.
void MprisServerStart();
// Leaves the bus and stops the thread. Called from ExitFAR, before PlayerDone.
void MprisServerStop();
