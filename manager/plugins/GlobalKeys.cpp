// GlobalKeys.cpp: binding plugins' global keys and finding the one pressed.
#include "plugins/GlobalKeys.h"

#include <algorithm>

#include "ui/KeyNames.h"

namespace lv {

// Choices are looked up only while binding, so keys already bound keep their old values until
// their plugin binds again.
void GlobalKeys::setChoices(std::map<std::string, std::string> choices) {
  std::lock_guard lock(mutex_);
  choices_ = std::move(choices);
}

int GlobalKeys::keyFor(const std::string& plugin, const TGlobalKey& entry) const {
  // Without a name there is nothing to look up in the settings.
  if (entry.Name == nullptr) return entry.DefaultKey;
  auto it = choices_.find(plugin + "." + entry.Name);
  if (it == choices_.end()) return entry.DefaultKey;
  // 0 stands for "no key", and bind() skips such entries.
  if (it->second.empty() || it->second == "none") return 0;
  const int key = parseKeyName(it->second);
  return key != 0 ? key : entry.DefaultKey;  // a name not understood unbinds nothing
}

int GlobalKeys::bind(const std::string& plugin, const TGlobalKeyTable* table) {
  std::lock_guard lock(mutex_);
  // The plugin's old keys go before anything else, so a null table just removes them and a new
  // table can take the same keys again.
  std::erase_if(bindings_, [&](const Binding& b) { return b.plugin == plugin; });
  if (table == nullptr || table->Keys == nullptr || table->Proc == nullptr) return 0;
  int bound = 0;
  for (int32_t i = 0; i < table->KeysNumber; ++i) {
    const int key = keyFor(plugin, table->Keys[i]);
    // This also covers earlier entries of the same table: of two that want one key, the first gets
    // it.
    const bool taken = std::any_of(bindings_.begin(), bindings_.end(),
                                   [&](const Binding& b) { return b.key == key; });
    if (key == 0 || taken) continue;
    bindings_.push_back({plugin, key, {table->Proc, table->Keys[i].Id, table->Param}});
    ++bound;
  }
  return bound;
}

// Returns a copy, so the caller can run the action after the lock is released.
std::optional<GlobalKeys::Action> GlobalKeys::find(int key) const {
  std::lock_guard lock(mutex_);
  for (const Binding& b : bindings_)
    if (b.key == key) return b.action;
  return std::nullopt;
}

bool GlobalKeys::appliesTo(int windowType) {
  return windowType == WTYPE_PANELS || windowType == WTYPE_VIEWER || windowType == WTYPE_EDITOR;
}

}  // namespace lv
