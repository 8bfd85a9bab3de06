// registry.cpp: the one instance of the handle tables.
#include "registry.h"

namespace lirovanto::sound {

Registry& registry() {
  static Registry* const instance = new Registry;
  return *instance;
}

}  // namespace lirovanto::sound
