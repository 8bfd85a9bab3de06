// HostMessages.cpp: the table of the file manager's texts, English until a language file is set.
#include "ui/HostMessages.h"

#include <mutex>

#include "Plural.h"
#include "ui/LanguageFile.h"

namespace lv {

// Holds the current message texts behind a mutex and fills in their arguments. setHostMessages
// swaps in a whole new table, while msg() hands out copies, so callers keep no reference into a
// table that may be replaced.
extern const char kHostEnglishText[];  // generated from manager/app/lirovanto.en.lng

namespace {

// gMessagesMutex guards gMessages.
std::mutex gMessagesMutex;
std::vector<std::string> gMessages = englishHostMessages();

}  // namespace

const std::vector<std::string>& englishHostMessages() {
  static const std::vector<std::string> english = parseLanguageText(kHostEnglishText);
  return english;
}

std::string msg(Msg id) {
  std::lock_guard lock(gMessagesMutex);
  auto index = static_cast<size_t>(id);
  // An id beyond the table, such as Msg::Count, gives an empty string.
  return index < gMessages.size() ? gMessages[index] : std::string();
}

std::string msgf(Msg id, std::initializer_list<std::string_view> args) {
  const std::string text = msg(id);
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    // At the last character compare sees only one, so a closing '%' is copied as it stands.
    // Inserted arguments are not scanned for "%s" again.
    if (text.compare(i, 2, "%s") == 0) {
      if (next != args.end()) out += *next++;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string msgCount(Msg id, std::uint64_t count, std::string_view shown) {
  return lirovanto::text::withPlural(msgf(id, {shown}), count);
}

std::string msgCount(Msg id, std::uint64_t count) {
  return msgCount(id, count, std::to_string(count));
}

void setHostMessages(const std::vector<std::string>& messages) {
  std::vector<std::string> all = englishHostMessages();
  // Entries past the English table's length are ignored, so its size stays fixed.
  for (size_t i = 0; i < messages.size() && i < all.size(); ++i) all[i] = messages[i];
  std::lock_guard lock(gMessagesMutex);
  gMessages = std::move(all);
}

}  // namespace lv
