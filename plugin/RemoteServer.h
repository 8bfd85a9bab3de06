// RemoteServer.h: the player's end of the remote command (lirovanto-remote): a socket server
// in the user's runtime folder whose thread sleeps until a request comes.
#pragma once

// Starts the server; a failure (another player answers already, no usable folder) is traced
// and shown once in the status line, and the player goes on without it. Called from
// SetStartupInfo.
void RemoteServerStart();
// Stops it, and with it every request still being carried out (a long add stops at once
// without adding anything), and removes the socket. Called from ExitFAR, before PlayerDone.
void RemoteServerStop();
