// registry_bench.cpp: saves a 10,000-entry playlist (40,000 values) through one writing key
// and loads it back through one reading key, the way the plugin does, and does the same with
// plain SQLite in one transaction in the same run. Prints the median milliseconds of several
// rounds and the ratios. Goal: save + load under 150 ms and within 1.5 times plain SQLite.
#include "registry.h"

#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "testsupport/ScratchFolder.h"

namespace reg = lirovanto::registry;

namespace {

// Times saving and loading one generated playlist through registry keys and through a bare SQLite
// table, so that the ratio shows what the registry layer costs. The entries and value names are
// built once; each round then deletes both databases and times a save into a fresh store, a save
// over the same values and the loads. That order matters, since each step works on what the one
// before left behind. Both sides find an entry's values by the same stride of four names, and a
// failed check ends the process before any figures are printed.
constexpr int entries = 10'000;
// An odd count gives the median a single middle sample: of 7 sorted times it is index 3, with
// three on either side.
constexpr int rounds = 7;
constexpr const char* playlist_key = "\\Software\\Far\\Plugins\\Lirovanto\\Playlist";
// The order is part of the layout: the save and load code uses offsets 0 to 2 for the texts and
// offset 3 for the number, and steps by 4 from entry to entry. A change here must be carried into
// those functions.
constexpr const char* fields[] = {"Path", "FileName", "Desc", "Time"};

struct Entry {
  std::string path, file_name, desc;
  std::uint32_t time;
};

// Derives each text from the index, so every run stores the same data. Entry 100, for example,
// gets Artist 3, Album 9, track 1 and time 180100, because 100 % 97 is 3, 100 % 13 is 9 and 100 %
// 20 + 1 is 1.
std::vector<Entry> make_playlist() {
  std::vector<Entry> list;
  for (int i = 0; i < entries; ++i) {
    list.push_back(
        {"/home/user/Music/Artist " + std::to_string(i % 97) + "/Album " + std::to_string(i % 13) +
             "/",
         std::to_string(i % 20 + 1) + " - Some Track Title " + std::to_string(i) + ".mp3",
         "Artist " + std::to_string(i % 97) + " - Some Track Title " + std::to_string(i),
         static_cast<std::uint32_t>(180000 + i)});
  }
  return list;
}

// The value names of entry i: the index right-aligned in four characters, a space, the field.
std::vector<std::string> make_names() {
  std::vector<std::string> names;
  char buffer[64];
  for (int i = 0; i < entries; ++i) {
    for (const char* field : fields) {
      // Entry 7 gives three spaces and "7 Path", entry 9999 gives "9999 Path". The names are
      // formatted ahead of the rounds, so this cost stays out of the timings of both sides.
      std::snprintf(buffer, sizeof buffer, "%4d %s", i, field);
      names.emplace_back(buffer);
    }
  }
  return names;
}

// Uses the steady clock, which never steps back when the system time is adjusted. The result keeps
// its fraction, as the duration counts in double.
double milliseconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "registry_bench: %s\n", what.c_str());
  std::exit(1);
}

// The key comes by reference, so its error text is read in here, after the call that gave the
// status has finished, although both stand in the same argument list.
void check(reg::Status status, const reg::Key& key, const char* what) {
  if (status != reg::Status::ok) die(std::string(what) + ": " + key.error());
}

void registry_save(const std::vector<Entry>& list, const std::vector<std::string>& names) {
  reg::Key key;
  check(reg::Key::open_for_writing(playlist_key, key), key, "open for writing");
  for (int i = 0; i < entries; ++i) {
    const Entry& e = list[static_cast<std::size_t>(i)];
    // Entry i owns the four names from index 4 * i on: entry 2 uses names[8] to names[11].
    const std::string* n = &names[static_cast<std::size_t>(i) * 4];
    check(key.write_string(n[0], e.path), key, "write");
    check(key.write_string(n[1], e.file_name), key, "write");
    check(key.write_string(n[2], e.desc), key, "write");
    check(key.write_dword(n[3], e.time), key, "write");
  }
  // Closing is part of the timed work, and its status is checked just as that of a write is.
  check(key.close(), key, "close");
}

// Reads every value; with `probe`, first tests that the four values of a group exist, as the
// plugin's loader does.
std::size_t registry_load(const std::vector<std::string>& names, bool probe) {
  reg::Key key;
  check(reg::Key::open_for_reading(playlist_key, key), key, "open for reading");
  std::vector<Entry> list;
  list.reserve(entries);
  for (int i = 0;; ++i) {
    const std::string* n = &names[static_cast<std::size_t>(i) * 4];
    if (i == entries) break;
    // The first missing value stops the tests and ends the load, which main then sees as a wrong
    // count. A complete playlist costs four extra lookups an entry, 40,000 in all.
    if (probe && !(key.has_value(n[0]) && key.has_value(n[1]) && key.has_value(n[2]) &&
                   key.has_value(n[3]))) {
      break;
    }
    Entry e;
    check(key.read_string(n[0], e.path), key, "read");
    check(key.read_string(n[1], e.file_name), key, "read");
    check(key.read_string(n[2], e.desc), key, "read");
    check(key.read_dword(n[3], e.time), key, "read");
    list.push_back(std::move(e));
  }
  check(key.close(), key, "close");
  return list.size();
}

// Plain SQLite: one table of named values, one transaction, one prepared statement each way.
class PlainSqlite {
 public:
  explicit PlainSqlite(const std::string& file) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) die("plain sqlite open");
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");  // as the registry: a commit is on disk when it returns
    // The value column has no declared type, so texts stay texts and times stay integers. The
    // primary key on name is what lets the second save replace rows instead of adding them.
    exec("CREATE TABLE IF NOT EXISTS vals(name TEXT PRIMARY KEY, value) WITHOUT ROWID");
  }
  // Closing succeeds only when no statement is left open, which is why save and load finalize
  // theirs before they return.
  ~PlainSqlite() { sqlite3_close(db_); }

  void save(const std::vector<Entry>& list, const std::vector<std::string>& names) {
    // Without this transaction each of the 40,000 inserts would commit, and wait for the disk, on
    // its own.
    exec("BEGIN IMMEDIATE");
    sqlite3_stmt* stmt = prepare("INSERT OR REPLACE INTO vals(name, value) VALUES(?1, ?2)");
    for (int i = 0; i < entries; ++i) {
      const Entry& e = list[static_cast<std::size_t>(i)];
      const std::string* n = &names[static_cast<std::size_t>(i) * 4];
      const std::string* texts[] = {&e.path, &e.file_name, &e.desc};
      for (int f = 0; f < 4; ++f) {
        // SQLITE_STATIC makes SQLite use the caller's bytes without copying them. That holds here
        // because the names and the list outlive the step that reads them.
        sqlite3_bind_text(stmt, 1, n[f].data(), static_cast<int>(n[f].size()), SQLITE_STATIC);
        if (f < 3) {
          sqlite3_bind_text(stmt, 2, texts[f]->data(), static_cast<int>(texts[f]->size()),
                            SQLITE_STATIC);
        } else {
          sqlite3_bind_int64(stmt, 2, e.time);
        }
        if (sqlite3_step(stmt) != SQLITE_DONE) die("plain sqlite insert");
        // A stepped statement has to be reset before new values can be bound to it. Old bindings
        // survive the reset, but the next pass overwrites both.
        sqlite3_reset(stmt);
      }
    }
    sqlite3_finalize(stmt);
    exec("COMMIT");
  }

  std::size_t load(const std::vector<std::string>& names) {
    // Holds one read transaction over all the lookups, so that each SELECT does not have to open
    // and end its own.
    exec("BEGIN");
    sqlite3_stmt* stmt = prepare("SELECT value FROM vals WHERE name = ?1");
    std::vector<Entry> list;
    list.reserve(entries);
    for (int i = 0; i < entries; ++i) {
      const std::string* n = &names[static_cast<std::size_t>(i) * 4];
      Entry e;
      std::string* texts[] = {&e.path, &e.file_name, &e.desc};
      for (int f = 0; f < 4; ++f) {
        sqlite3_bind_text(stmt, 1, n[f].data(), static_cast<int>(n[f].size()), SQLITE_STATIC);
        if (sqlite3_step(stmt) != SQLITE_ROW) die("plain sqlite select");
        if (f < 3) {
          // The text is fetched before its byte count, so the count refers to this same UTF-8
          // form. The pointer is valid only until the next step or reset, hence the copy into the
          // entry before the reset below.
          const auto* text = sqlite3_column_text(stmt, 0);
          texts[f]->assign(reinterpret_cast<const char*>(text),
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
        } else {
          e.time = static_cast<std::uint32_t>(sqlite3_column_int64(stmt, 0));
        }
        sqlite3_reset(stmt);
      }
      list.push_back(std::move(e));
    }
    sqlite3_finalize(stmt);
    exec("COMMIT");
    return list.size();
  }

 private:
  void exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      die(std::string("plain sqlite: ") + sqlite3_errmsg(db_));
    }
  }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) die("plain sqlite prepare");
    return stmt;
  }
  sqlite3* db_ = nullptr;
};

// Sorts its own copy, so the caller's samples keep their order. There must be at least one sample.
double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// The write-ahead log and its shared-memory index go together with the database, so nothing of the
// last round carries over. In the first round there is nothing to delete, and the failed unlink is
// ignored.
void remove_database(const std::string& file) {
  for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((file + suffix).c_str());
}

}  // namespace

int main() {
  const lirovanto::testsupport::ScratchFolder folder("registry-bench");
  const std::string registry_file = folder / "registry.db";
  const std::string plain_file = folder / "plain.db";
  ::setenv("LIROVANTO_REGISTRY", registry_file.c_str(), 1);

  const std::vector<Entry> list = make_playlist();
  const std::vector<std::string> names = make_names();
  std::vector<double> save_new, save_again, load, probe_load, plain_save_new, plain_save_again,
      plain_load, open_close;

  for (int round = 0; round < rounds; ++round) {
    remove_database(registry_file);
    remove_database(plain_file);
    {
      // The registry file exists already, as it does once the player has run: what is timed
      // is saving into a new key, not creating the file.
      reg::Key settings;
      check(reg::Key::open_for_writing("\\Software\\Far\\Plugins\\Lirovanto", settings), settings,
            "open for writing");
      check(settings.write_dword("TraceEnabled", 0), settings, "write");
      check(settings.close(), settings, "close");
    }
    save_new.push_back(milliseconds([&] { registry_save(list, names); }));
    save_again.push_back(milliseconds([&] { registry_save(list, names); }));
    load.push_back(milliseconds([&] {
      if (registry_load(names, false) != entries) die("registry load: wrong count");
    }));
    probe_load.push_back(milliseconds([&] {
      if (registry_load(names, true) != entries) die("registry probing load: wrong count");
    }));
    // A single open is too short to time well, so 1,000 are timed together. Milliseconds per 1,000
    // equal microseconds per one: a sample of 12.5 ms means 12.5 us each, which is why the table
    // prints this figure as us without converting it.
    open_close.push_back(milliseconds([&] {
      for (int i = 0; i < 1000; ++i) {
        reg::Key key;
        check(reg::Key::open_for_reading("\\Software\\Far\\Plugins\\Lirovanto", key), key, "open");
        (void)key.has_value("TraceEnabled");
        key.close();
      }
    }));
    {
      // Opening the file and creating the table happen outside the timed calls, matching the
      // registry file that exists beforehand. The block closes the database before the next round
      // deletes it.
      PlainSqlite plain(plain_file);
      plain_save_new.push_back(milliseconds([&] { plain.save(list, names); }));
      plain_save_again.push_back(milliseconds([&] { plain.save(list, names); }));
      plain_load.push_back(milliseconds([&] {
        if (plain.load(names) != entries) die("plain load: wrong count");
      }));
    }
  }

  // Adds the medians of two separate series, which need not come from the same round.
  const double ours = median(save_new) + median(load);
  const double plain = median(plain_save_new) + median(plain_load);
  std::printf("registry_bench: 10,000 playlist entries = 40,000 values, median of %d rounds\n",
              rounds);
  std::printf("%-34s %9s %9s %7s\n", "", "registry", "sqlite", "ratio");
  auto row = [](const char* what, double a, double b) {
    std::printf("%-34s %7.1fms %7.1fms %6.2fx\n", what, a, b, a / b);
  };
  row("save into a new key", median(save_new), median(plain_save_new));
  row("save over the same values", median(save_again), median(plain_save_again));
  row("load", median(load), median(plain_load));
  row("save (new) + load", ours, plain);
  std::printf("%-34s %7.1fms\n", "load, testing each group first", median(probe_load));
  std::printf("%-34s %7.1fus\n", "open + has_value + close (reading)", median(open_close));
  // With 120 ms against 90 ms for plain SQLite both goals are met: 120 is under 150 and under 1.5
  // * 90 = 135. A missed goal changes only the printed word, not the exit code.
  const bool fast = ours < 150.0;
  const bool close_to_plain = ours <= 1.5 * plain;
  std::printf("goal: save + load < 150 ms: %s (%.1f ms); within 1.5x plain SQLite: %s (%.2fx)\n",
              fast ? "met" : "MISSED", ours, close_to_plain ? "met" : "MISSED", ours / plain);
  return 0;
}
