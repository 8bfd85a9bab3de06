// OutsideRequest.h: a request from outside the terminal (the remote command, the media keys)
// carried out without ever waiting for the user.
#pragma once

#include <string>

#include "plugin/core/BoxCatcher.h"

// While it lives on the calling thread, the boxes raised there are caught (BoxCatcher.h) and
// never shown as boxes.
class TOutsideRequest {
 public:
  // The caught boxes' text, shown on the status line as a passing note; "" when no box came.
  // The caller answers its client with it.
  std::string Finish();

 private:
  TBoxCatcher Catcher_;
};
