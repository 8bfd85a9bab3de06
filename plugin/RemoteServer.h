// RemoteServer.h: the player's end of the remote command (lirovanto-remote): a socket server
// in the user's runtime folder whose thread sleeps until a request comes.
#pragma once

// Starts the server; a failure (another player answers already, no usable folder) is traced
// and the player goes on without it. Called from SetStartupInfo, after PlayerInit.
void RemoteServerStart();
// Stops it and removes the socket. Called from ExitFAR, before PlayerDone.
void RemoteServerStop();
