// process_test.cpp: several writers at once: a writer killed in the middle of a large
// transaction, two processes and several threads writing the same key.
#include "registry_fixture.h"

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace lirovanto::registry::testing {
namespace {

constexpr const char* playlist_key = "\\Software\\Far\\Plugins\\Lirovanto\\Playlist";

std::string value_name(int index, const char* field) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%4d %s", index, field);
  return buffer;
}

// Waits for `child` and returns its exit code, or -1 when it did not exit normally.
int exit_code(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(RegistryTest, WriterKilledMidTransactionLeavesTheOldState) {
  {
    Key key;
    ASSERT_EQ(Key::open_for_writing(playlist_key, key), Status::ok);
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(key.write_string(value_name(i, "Path"), "/old/"), Status::ok);
      ASSERT_EQ(key.write_dword(value_name(i, "Time"), 1000), Status::ok);
    }
  }
  const std::string before = export_all();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(60);  // never outlive a broken test
    ::close(ready[0]);
    Key key;
    if (Key::open_for_writing(playlist_key, key) != Status::ok) ::_exit(2);
    (void)key.delete_value(value_name(1, "Path"));
    const std::string text(1000, 'n');
    // Far more than the page cache holds, so pages reach the log before the commit.
    for (int i = 0;; ++i) {
      if (key.write_string(value_name(i, "Path"), text) != Status::ok) ::_exit(3);
      if (i == 40000) (void)!::write(ready[1], "x", 1);
    }
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the writer failed before it was halfway";
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  EXPECT_EQ(exit_code(child), -1);

  EXPECT_EQ(export_all(), before);
  Key key;
  ASSERT_EQ(Key::open_for_writing(playlist_key, key), Status::ok) << key.error();
  ASSERT_EQ(key.write_string(value_name(3, "Path"), "/after/"), Status::ok);
  ASSERT_EQ(key.close(), Status::ok) << key.error();
  ASSERT_EQ(Key::open_for_reading(playlist_key, key), Status::ok);
  EXPECT_TRUE(key.has_value(value_name(3, "Path")));
}

// One round of a writer: read the counter, write it back one higher, and leave a value of
// its own, all in one key. A failure is reported on stderr.
bool increment(const std::string& who, int round) {
  Key key;
  const bool done = [&] {
    if (Key::open_for_writing("\\Counter", key) != Status::ok) return false;
    std::uint32_t count = 0;
    const Status read = key.read_dword("Count", count);
    if (read != Status::ok && read != Status::not_found) return false;
    return key.write_dword("Count", count + 1) == Status::ok &&
           key.write_dword(who + "-" + std::to_string(round), count) == Status::ok &&
           key.close() == Status::ok;
  }();
  if (!done) std::fprintf(stderr, "%s round %d: %s\n", who.c_str(), round, key.error().c_str());
  return done;
}

void expect_all_increments(int writers, int rounds) {
  Key key;
  ASSERT_EQ(Key::open_for_reading("\\Counter", key), Status::ok);
  std::uint32_t count = 0;
  ASSERT_EQ(key.read_dword("Count", count), Status::ok);
  EXPECT_EQ(count, static_cast<std::uint32_t>(writers * rounds)) << "lost writes";
  std::vector<Value> values;
  ASSERT_EQ(key.list_values(values), Status::ok);
  EXPECT_EQ(values.size(), static_cast<std::size_t>(writers * rounds + 1));
}

// Starts `writers` processes that each run `rounds` increments, all let go at the same moment,
// and expects every one of them to finish without a failure.
void run_writer_processes(int writers, int rounds) {
  release_idle_connections();
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (int who = 0; who < writers; ++who) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(120);
      ::close(start[1]);
      char byte;
      (void)!::read(start[0], &byte, 1);  // returns when the parent closes the pipe: go
      for (int round = 0; round < rounds; ++round) {
        if (!increment("p" + std::to_string(who), round)) ::_exit(1);
      }
      ::_exit(0);
    }
    children.push_back(child);
  }
  ::close(start[0]);
  ::close(start[1]);
  for (const pid_t child : children) EXPECT_EQ(exit_code(child), 0) << "a writer failed";
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int rounds = 100;
  run_writer_processes(2, rounds);
  expect_all_increments(2, rounds);
}

// Writers that meet a file nobody has set up yet must wait for each other while one of them
// creates the tables and switches the file to write-ahead logging, not give up at once.
TEST_F(RegistryTest, ProcessesCreatingTheSameFileAtOnceAllWrite) {
  constexpr int writers = 4;
  for (int attempt = 0; attempt < 100; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    const std::string file = (folder_ / ("new-" + std::to_string(attempt) + ".db")).string();
    ::setenv("LIROVANTO_REGISTRY", file.c_str(), 1);
    run_writer_processes(writers, 1);
    expect_all_increments(writers, 1);
    if (HasFailure()) break;
  }
}

TEST_F(RegistryTest, ThreadsWritingAndReadingAtOnce) {
  constexpr int rounds = 50;
  std::atomic<int> failures{0};
  std::atomic<bool> writing{true};
  std::vector<std::thread> threads;
  for (int who = 0; who < 2; ++who) {
    threads.emplace_back([&, who] {
      for (int round = 0; round < rounds; ++round) {
        if (!increment("t" + std::to_string(who), round)) ++failures;
      }
    });
  }
  // Readers check that a key never shows half a transaction: the counter and the writer's
  // own value for it always arrive together.
  for (int reader = 0; reader < 2; ++reader) {
    threads.emplace_back([&] {
      while (writing) {
        Key key;
        const Status opened = Key::open_for_reading("\\Counter", key);
        if (opened == Status::not_found) continue;
        std::vector<Value> values;
        std::uint32_t count = 0;
        if (opened != Status::ok || key.read_dword("Count", count) != Status::ok ||
            key.list_values(values) != Status::ok || values.size() != count + 1) {
          ++failures;
        }
      }
    });
  }
  threads[0].join();
  threads[1].join();
  writing = false;
  threads[2].join();
  threads[3].join();
  EXPECT_EQ(failures, 0);
  expect_all_increments(2, rounds);
}

}  // namespace
}  // namespace lirovanto::registry::testing
