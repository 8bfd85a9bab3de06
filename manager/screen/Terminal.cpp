// Terminal.cpp: ncursesw output and raw tty input for the host's screen.
#include "screen/Terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include "screen/KeyDecoder.h"
#include "screen/TerminalRescue.h"

namespace lv {
namespace {

// Written by the SIGWINCH handler, read by the input thread.
int gResizePipe[2] = {-1, -1};

// Runs in signal context, so it calls nothing but write and puts errno back for whatever code it
// interrupted. The pipe is non-blocking: when it is full the byte is dropped, which does no harm
// because the bytes already there wake the reader.
void onWinch(int) {
  int saved = errno;
  char b = 'r';
  ssize_t n = ::write(gResizePipe[1], &b, 1);
  (void)n;
  errno = saved;
}

// Console colour bits (1 blue, 2 green, 4 red) to curses colour numbers (1 red, 4 blue).
short cursesColour(int c) {
  // Bits 8 and 2 stay where they are, bits 1 and 4 trade places: 1 becomes 4, 6 becomes 3 and 12
  // becomes 9. The mapping is its own inverse.
  return static_cast<short>((c & 0x0A) | ((c & 1) << 2) | ((c & 4) >> 2));
}

const char kMouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
const char kMouseOff[] = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
// The terminal's own title is pushed on its title stack at start and popped at the end.
const char kTitlePush[] = "\x1b[22;0t";
const char kTitlePop[] = "\x1b[23;0t";

// What gives the terminal back in one write: mouse reporting off, plain colours, the cursor
// shown, the keypad in its normal mode, the main screen, the terminal's own title. The
// terminal's description must be loaded.
std::string resetSequence() {
  std::string reset = kMouseOff;
  for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
    // tigetstr answers null for a capability the terminal lacks and -1 for a name that is not a
    // string capability; neither may be appended.
    const char* text = tigetstr(const_cast<char*>(name));
    if (text != nullptr && text != reinterpret_cast<const char*>(-1)) reset += text;
  }
  return reset + kTitlePop;
}

}  // namespace

struct Terminal::Impl : OutputBackend, InputBackend {
  int fd = -1;
  FILE* file = nullptr;
  SCREEN* screen = nullptr;
  bool sixteen = false;  // 16 colours and 256 pairs
  int wakePipe[2] = {-1, -1};
  std::atomic<bool> suspended{false};
  KeyDecoder decoder;            // input thread only
  std::deque<InputEvent> ready;  // input thread only
  struct sigaction oldWinch {};

  // Goes round the curses buffers: the bytes reach the tty at once, while drawn cells wait for
  // refresh().
  void writeRaw(const char* s) {
    ssize_t n = ::write(fd, s, std::strlen(s));
    (void)n;
  }

  // Numbers start at 1 because pair 0 is the terminal's default colours. Attribute 0x1F gives 1 +
  // 1 * 16 + 15 = 32 with sixteen colours and 1 + 1 * 8 + 7 = 16 with eight. Must stay in step
  // with the loops in initColours().
  short pairFor(uint8_t attr) {
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x0F;
    if (sixteen) return static_cast<short>(1 + bg * 16 + fg);
    return static_cast<short>(1 + (bg & 7) * 8 + (fg & 7));
  }

  void initColours() {
    if (!has_colors()) return;
    start_color();
    // The highest pair number used is 1 + 15 * 16 + 15 = 256, so 256 pairs (0 to 255) would be one
    // too few.
    sixteen = COLORS >= 16 && COLOR_PAIRS > 256;
    if (sixteen) {
      for (int bg = 0; bg < 16; ++bg)
        for (int fg = 0; fg < 16; ++fg)
          init_pair(static_cast<short>(1 + bg * 16 + fg), cursesColour(fg), cursesColour(bg));
    } else {
      int pairs = COLOR_PAIRS;
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 8; ++fg)
          if (1 + bg * 8 + fg < pairs)
            init_pair(static_cast<short>(1 + bg * 8 + fg), cursesColour(fg), cursesColour(bg));
    }
  }

  // ---- output ----
  Size size() override {
    int rows = 0, cols = 0;
    getmaxyx(stdscr, rows, cols);
    return Size{cols, rows};
  }

  void write(int x, int y, const Cell* cells, int count) override {
    for (int i = 0; i < count; ++i) {
      const Cell& c = cells[i];
      // The wide character in the cell before already covers this column; writing here would
      // destroy it.
      if (c.ch == kWideTail) continue;
      wchar_t wc[2] = {static_cast<wchar_t>(c.ch == 0 ? U' ' : c.ch), 0};
      attr_t a = A_NORMAL;
      short pair = 0;
      if (has_colors()) {
        pair = pairFor(c.attr);
        // With eight colours the pair has lost the foreground's bright bit, so bold stands in for
        // it. A bright background is simply drawn dark.
        if (!sixteen && (c.attr & 0x08)) a |= A_BOLD;
        // initColours() skipped the pairs beyond the terminal's limit. With 64 pairs, attribute
        // 0x77 would need pair 64, one past the last, and falls back to the default pair.
        if (!sixteen && 1 + ((c.attr >> 4) & 7) * 8 + (c.attr & 7) >= COLOR_PAIRS) pair = 0;
      } else if ((c.attr & 0xF0) == 0x30 || (c.attr & 0xF0) == 0x70) {
        // Without colours, backgrounds 3 and 7 are shown reversed and the others plain.
        a |= A_REVERSE;
      }
      cchar_t cc;
      setcchar(&cc, wc, a, pair, nullptr);
      mvadd_wch(y, x + i, &cc);
    }
  }

  void setCursor(int x, int y, bool visible) override {
    curs_set(visible ? 1 : 0);
    if (visible) move(y, x);
    // A visible cursor must end up where move() put it after the next refresh; a hidden one may be
    // left wherever drawing stops.
    leaveok(stdscr, visible ? FALSE : TRUE);
  }

  void present() override { refresh(); }

  // Draws nothing itself: the next present() clears the terminal and repaints it in full.
  void redrawAll() override { clearok(curscr, TRUE); }

  void setTitle(const std::string* title) override {
    if (title) {
      writeRaw(("\x1b]2;" + *title + "\x07").c_str());
    } else {  // the terminal's own, kept on the stack for the next time
      // Pop restores the saved title but takes it off the stack; the push saves it again, so the
      // destructor's pop still finds it.
      writeRaw(kTitlePop);
      writeRaw(kTitlePush);
    }
  }

  void resized(Size s) override {
    if (s.width > 0 && s.height > 0) resize_term(s.height, s.width);
  }

  // ---- input ----
  std::optional<InputEvent> wait(std::chrono::milliseconds timeout) override {
    // One read can decode into several events. They are handed out one per call, before anything
    // new is polled.
    if (!ready.empty()) {
      InputEvent e = ready.front();
      ready.pop_front();
      return e;
    }
    pollfd fds[3] = {{wakePipe[0], POLLIN, 0}, {gResizePipe[0], POLLIN, 0}, {fd, POLLIN, 0}};
    // The tty is last in the array so that a count of 2 leaves it out while a child program owns
    // the terminal.
    int nfds = suspended ? 2 : 3;
    int ms = timeout < std::chrono::milliseconds(0) ? -1 : static_cast<int>(timeout.count());
    // The decoder holds the start of an unfinished sequence. It gets at most 30 ms for the rest,
    // even when the caller would wait for ever; on a timeout the pending bytes are flushed as they
    // stand.
    if (decoder.hasPending()) ms = ms < 0 ? 30 : std::min(ms, 30);
    int r = ::poll(fds, static_cast<nfds_t>(nfds), ms);
    char buf[256];
    if (r > 0 && (fds[0].revents & POLLIN)) {
      while (::read(wakePipe[0], buf, sizeof buf) > 0) {}
    }
    if (r > 0 && (fds[1].revents & POLLIN)) {
      // Emptying the pipe folds a burst of resizes into one event, which carries the size the
      // terminal has now. Typed input stays in the tty for the next call.
      while (::read(gResizePipe[0], buf, sizeof buf) > 0) {}
      winsize ws{};
      if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
        return InputEvent::resizeEvent(ws.ws_col, ws.ws_row);
    }
    // The flag is tested again because suspend() may have set it while poll slept; the bytes then
    // belong to the child.
    if (!suspended && r > 0 && (fds[2].revents & POLLIN)) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0)
        for (const InputEvent& e : decoder.feed(std::string_view(buf, static_cast<size_t>(n))))
          ready.push_back(e);
    } else if (r == 0 && decoder.hasPending()) {
      for (const InputEvent& e : decoder.flushPending()) ready.push_back(e);
    }
    // Empty after a timeout, a wake() or a sequence still incomplete.
    if (ready.empty()) return std::nullopt;
    InputEvent e = ready.front();
    ready.pop_front();
    return e;
  }

  // The byte stays in the pipe, so a wake sent before the input thread reaches poll is not lost.
  void wake() override {
    char b = 'w';
    ssize_t n = ::write(wakePipe[1], &b, 1);
    (void)n;
  }
};

// ncurses needs a resize applied on the output side too; the screen calls size() after it.
Terminal::Terminal() : impl_(std::make_unique<Impl>()) {
  Impl& t = *impl_;
  // Wide characters need a UTF-8 locale.
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  t.fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (t.fd < 0 && isatty(STDIN_FILENO)) t.fd = ::dup(STDIN_FILENO);
  if (t.fd < 0) throw std::runtime_error("no terminal: cannot open /dev/tty");
  // Must be read before newterm() and raw() change the mode; the rescue handler restores this one.
  termios shellMode{};
  const bool haveShellMode = ::tcgetattr(t.fd, &shellMode) == 0;
  // The stream gets its own duplicate, so fclose and close in the destructor each close a
  // different descriptor.
  t.file = ::fdopen(::dup(t.fd), "r+");
  if (!t.file) throw std::runtime_error("cannot open the terminal");
  if (::pipe2(t.wakePipe, O_NONBLOCK | O_CLOEXEC) != 0 ||
      (gResizePipe[0] < 0 && ::pipe2(gResizePipe, O_NONBLOCK | O_CLOEXEC) != 0))
    throw std::runtime_error("cannot create a pipe");
  struct sigaction sa {};
  sa.sa_handler = onWinch;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  // Installed before newterm(), since ncurses sets its own SIGWINCH handler only where the default
  // is still in place.
  sigaction(SIGWINCH, &sa, &t.oldWinch);
  t.screen = newterm(nullptr, t.file, t.file);
  if (!t.screen) throw std::runtime_error("cannot start the terminal (is TERM set?)");
  set_term(t.screen);
  // Ctrl+C and Ctrl+Z arrive as input bytes instead of raising signals.
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);  // sends the application-keypad mode, so keypad +/- are told apart
  leaveok(stdscr, TRUE);
  curs_set(0);
  t.initColours();
  refresh();
  t.writeRaw(kMouseOn);
  t.writeRaw(kTitlePush);
  winsize ws{};
  if (::ioctl(t.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
    resize_term(ws.ws_row, ws.ws_col);
  // Comes after newterm(), which loads the terminal description that resetSequence() reads.
  armTerminalRescue(t.fd, resetSequence(), haveShellMode ? &shellMode : nullptr);
}

Terminal::~Terminal() {
  Impl& t = *impl_;
  // Goes first, so that a late signal cannot write to a descriptor closed below.
  disarmTerminalRescue();
  if (t.screen) {
    t.writeRaw(kMouseOff);
    t.writeRaw(kTitlePop);
    endwin();
    delscreen(t.screen);
  }
  sigaction(SIGWINCH, &t.oldWinch, nullptr);
  if (t.file) std::fclose(t.file);
  if (t.fd >= 0) ::close(t.fd);
  ::close(t.wakePipe[0]);
  ::close(t.wakePipe[1]);
}

OutputBackend& Terminal::output() { return *impl_; }
InputBackend& Terminal::input() { return *impl_; }

void Terminal::suspend() {
  // Set before the wake, so the woken thread already sees it when it polls again.
  impl_->suspended = true;
  impl_->wake();  // the input thread stops watching the terminal
  impl_->writeRaw(kMouseOff);
  // Saves the curses tty mode that resume() puts back; endwin() then returns to the shell's.
  def_prog_mode();
  endwin();
}

void Terminal::resume() {
  reset_prog_mode();
  winsize ws{};
  // The window may have changed size while the child ran.
  if (::ioctl(impl_->fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
    resize_term(ws.ws_row, ws.ws_col);
  clearok(curscr, TRUE);
  refresh();
  impl_->writeRaw(kMouseOn);
  // Cleared only once the tty is back in curses mode; the wake makes the input thread poll again
  // with the tty included.
  impl_->suspended = false;
  impl_->wake();
}

const char* Terminal::libraryVersion() { return curses_version(); }

}  // namespace lv
