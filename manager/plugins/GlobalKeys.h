// GlobalKeys.h: the keys plugins bind for every file panel, viewer and editor
// (ACTL_SETGLOBALKEYS in host/Plugin.h), with the user's choices from the settings file.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Plugin.h"

namespace lv {

class GlobalKeys {
 public:
  // What a bound key calls.
  struct Action {
    FARGLOBALKEYPROC proc = nullptr;
    int32_t id = 0;
    intptr_t param = 0;
  };

  // The user's choices: "<plugin>.<action>" -> key name ("" or "none": no key; a name that is
  // not understood keeps the default key). Any thread.
  void setChoices(std::map<std::string, std::string> choices);
  // Replaces the table of `plugin` (its file name without ".so") by `table` (null: removes
  // it); returns the number of keys bound. A key another plugin holds stays with that one.
  int bind(const std::string& plugin, const TGlobalKeyTable* table);
  // The action bound to `key`, if any. Any thread.
  std::optional<Action> find(int key) const;
  // Whether keys of a window of this type (WTYPE_*) go to the bound actions.
  static bool appliesTo(int windowType);

 private:
  struct Binding {
    std::string plugin;
    int key = 0;
    Action action;
  };
  int keyFor(const std::string& plugin, const TGlobalKey& entry) const;  // mutex_ held

  // mutex_ guards both members; a leaf lock (nothing is called while holding it).
  mutable std::mutex mutex_;
  std::map<std::string, std::string> choices_;
  std::vector<Binding> bindings_;
};

}  // namespace lv
