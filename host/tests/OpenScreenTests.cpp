// `quillon open` on a real X screen: the test starts Xvfb on a display it picks itself, runs
// the real program on the example deck, grabs the screen with xwd and looks for the main
// window's band, progress area and bars where they belong.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/Open.h"
#include "platform/jobs/Jobs.h"
#include "tests/Progress.h"

extern char** environ;

namespace {

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct Screen {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  Rgb At(int x, int y) const {
    const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
    return {static_cast<int>(p >> 16 & 255), static_cast<int>(p >> 8 & 255), static_cast<int>(p & 255)};
  }
};

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int keepFd = -1,
            int stdoutFd = -1, int stderrFd = -1) {
  // The test's own display and platform never reach the program; a variable given here takes
  // the place of the test's own (its registry and temporary folder among them).
  auto given = [&](const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    return std::any_of(extraEnv.begin(), extraEnv.end(), [&](const std::string& e) { return e.rfind(name, 0) == 0; });
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || given(entry)) continue;
    env.push_back(entry);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> argv, envp;
  std::vector<std::string> a = args;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (keepFd >= 0) posix_spawn_file_actions_addclose(&actions, keepFd);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  if (stderrFd >= 0) posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Asks the process to end, and ends it for good when it stands still instead, so a test that
// fails never leaves a window or a server behind.
void Stop(pid_t pid) {
  if (pid > 0) test_progress::EndProcess(pid, SIGTERM);
}

// Waits for the program's end while it gets on (test_progress::WaitForEnd): its waitpid
// status. A program that stands still before it ends is stopped and counts as failed (-1).
int WaitForExit(pid_t pid) {
  int status = 0;
  const auto ended = test_progress::WaitForEnd(pid, status);
  if (ended) return status;
  std::fprintf(stderr, "%s\n", ended.message());
  Stop(pid);
  return -1;
}

// Ends the process when the test leaves, however it leaves.
struct Stopper {
  pid_t& pid;
  ~Stopper() {
    Stop(pid);
    pid = -1;
  }
};

// Xvfb on a free display; the display number, or nothing when it can't be started.
std::optional<std::string> StartXvfb(pid_t& server) {
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  // -noreset: the server would otherwise start afresh whenever its last client leaves, and
  // refuse the program or xdotool that connects meanwhile.
  server = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-noreset", "-screen", "0",
                  "1280x1024x24"},
                 {}, fds[0]);
  ::close(fds[1]);
  const std::string display = server > 0 ? test_progress::ReadLineWhileRunning(fds[0], server) : "";
  ::close(fds[0]);
  if (display.empty()) return std::nullopt;
  return display;
}

uint32_t Card32(const std::string& data, size_t offset) {
  const auto* b = reinterpret_cast<const unsigned char*>(data.data() + offset);
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

// The whole screen through xwd (ZPixmap, 32 bits a pixel at depth 24).
std::optional<Screen> Grab(const std::string& display) {
  char path[] = "/tmp/quillon-xwd-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return std::nullopt;
  const pid_t xwd = Spawn({"xwd", "-root", "-silent", "-display", ":" + display}, {}, -1, fd);
  const int status = xwd > 0 ? WaitForExit(xwd) : -1;
  std::string data;
  ::lseek(fd, 0, SEEK_SET);
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) data.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  ::unlink(path);
  if (xwd <= 0 || status != 0 || data.size() < 100) return std::nullopt;
  const uint32_t headerSize = Card32(data, 0), width = Card32(data, 16), height = Card32(data, 20);
  const uint32_t byteOrder = Card32(data, 28), bitsPerPixel = Card32(data, 44), bytesPerLine = Card32(data, 48);
  const uint32_t colours = Card32(data, 76);
  const size_t start = headerSize + size_t{colours} * 12;
  const uint32_t bytes = bitsPerPixel / 8;  // 3 or 4 at depth 24
  if ((bytes != 3 && bytes != 4) || data.size() < start + size_t{bytesPerLine} * height) return std::nullopt;
  Screen screen;
  screen.width = static_cast<int>(width);
  screen.height = static_cast<int>(height);
  screen.pixels.resize(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const auto* b = reinterpret_cast<const unsigned char*>(data.data() + start + size_t{y} * bytesPerLine + x * bytes);
      const unsigned char* rgb = byteOrder == 0 || bytes == 3 ? b : b + 1;
      screen.pixels[size_t{y} * width + x] = byteOrder == 0 ? (uint32_t{rgb[2]} << 16 | uint32_t{rgb[1]} << 8 | rgb[0])
                                                           : (uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2]);
    }
  }
  return screen;
}

// The top-left corner of the first run of at least `length` pixels of the colour.
std::optional<std::pair<int, int>> FindRun(const Screen& s, Rgb colour, int length) {
  for (int y = 0; y < s.height; ++y) {
    int run = 0;
    for (int x = 0; x < s.width; ++x) {
      run = s.At(x, y) == colour ? run + 1 : 0;
      if (run == length) return std::make_pair(x - length + 1, y);
    }
  }
  return std::nullopt;
}

// A file for a program's output; removed when the test leaves.
struct OutputFile {
  char path[32] = "/tmp/quillon-out-XXXXXX";
  int fd = ::mkstemp(path);
  ~OutputFile() {
    if (fd >= 0) ::close(fd);
    ::unlink(path);
  }
  std::string Text() const {
    std::string data;
    ::lseek(fd, 0, SEEK_SET);
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) data.append(buffer, static_cast<size_t>(n));
    return data;
  }
};

// Runs xdotool on the display: its pointer and key commands are real input (XTest). What it
// printed, or nothing when it failed.
std::optional<std::string> Xdotool(const std::string& display, std::vector<std::string> args) {
  OutputFile out;
  args.insert(args.begin(), "xdotool");
  const pid_t pid = Spawn(args, {"DISPLAY=:" + display}, -1, out.fd);
  if (pid <= 0) return std::nullopt;
  const int status = WaitForExit(pid);
  if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out.Text();
}

struct XWindow {
  std::string id;
  int x = 0, y = 0, width = 0, height = 0;
};

// The shown window with exactly this title, waited for while the program gets on; nothing when
// none comes before the program ends or stands still.
std::optional<XWindow> WaitForWindow(const std::string& display, const std::string& title, pid_t program) {
  std::optional<XWindow> shown;
  const auto seen = test_progress::WaitWhileRunning(program, [&] {
    const auto found = Xdotool(display, {"search", "--onlyvisible", "--name", "^" + title + "$"});
    if (found && !found->empty()) {
      XWindow window;
      window.id = found->substr(0, found->find('\n'));
      const auto shell = Xdotool(display, {"getwindowgeometry", "--shell", window.id});
      if (!shell) return true;  // found, but its place can't be had: nothing
      auto field = [&](const std::string& name) {
        const size_t at = shell->find(name + "=");
        return at == std::string::npos ? 0 : std::stoi(shell->substr(at + name.size() + 1));
      };
      window.x = field("X");
      window.y = field("Y");
      window.width = field("WIDTH");
      window.height = field("HEIGHT");
      shown = window;
      return true;
    }
    return false;
  }, "the window \"" + title + "\"", [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
  if (!seen) std::fprintf(stderr, "%s\n", seen.message());
  return shown;
}

// Waits, while the program gets on, until no window with this title is shown.
bool WaitForWindowGone(const std::string& display, const std::string& title, pid_t program) {
  const auto gone = test_progress::WaitWhileRunning(program, [&] {
    const auto found = Xdotool(display, {"search", "--onlyvisible", "--name", "^" + title + "$"});
    return !found || found->empty();
  }, "the window \"" + title + "\" gone", [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
  if (!gone) std::fprintf(stderr, "%s\n", gone.message());
  return bool(gone);
}

// Asks the window to close as a window manager does when the user clicks the close button of
// its title bar (or presses Alt+F4): the WM_DELETE_WINDOW message of its WM_PROTOCOLS. The
// request is checked before the connection closes: a server that sees the connection gone
// before it has read the request drops it, which a busy machine makes likely.
bool CloseFromTitleBar(const std::string& display, const std::string& windowId) {
  xcb_connection_t* connection = xcb_connect((":" + display).c_str(), nullptr);
  auto atom = [connection](const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return found;
  };
  bool sent = false;
  if (xcb_connection_has_error(connection) == 0) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(std::stoul(windowId));
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    if (message.type != XCB_ATOM_NONE && message.data.data32[0] != XCB_ATOM_NONE) {
      const xcb_void_cookie_t cookie = xcb_send_event_checked(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                                                              reinterpret_cast<const char*>(&message));
      xcb_generic_error_t* error = xcb_request_check(connection, cookie);
      sent = error == nullptr;
      std::free(error);
    }
  }
  xcb_disconnect(connection);
  return sent;
}

// The files under a folder and its subfolders, by their paths below it.
std::vector<std::string> FilesUnder(const std::filesystem::path& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    files.push_back(std::filesystem::relative(it->path(), folder).string());
  }
  return files;
}

// The processes below `root` now (its children, theirs, ...), by their numbers.
std::vector<pid_t> ProcessesBelow(pid_t root) {
  std::map<pid_t, pid_t> parents;
  if (DIR* proc = ::opendir("/proc")) {
    while (dirent* entry = ::readdir(proc)) {
      const pid_t pid = static_cast<pid_t>(std::atoll(entry->d_name));
      test_progress::ProcessStat stat;
      if (pid > 0 && test_progress::ReadStat(pid, stat)) parents[pid] = stat.parent;
    }
    ::closedir(proc);
  }
  std::vector<pid_t> below;
  for (const auto& [pid, parent] : parents) {
    for (pid_t at = parent; at > 0;) {
      if (at == root) {
        below.push_back(pid);
        break;
      }
      const auto up = parents.find(at);
      if (up == parents.end()) break;
      at = up->second;
    }
  }
  return below;
}

// A real X screen of the test's own, driven with real input through xdotool.
class OpenWithRealInput : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto started = StartXvfb(server_);
    if (!started) GTEST_SKIP() << "Xvfb is not installed or can't start";
    display = started;
    if (!Xdotool(*display, {"version"})) GTEST_SKIP() << "xdotool is not installed";
  }
  void TearDown() override { Stop(server_); }

  // `quillon open` on the deck on this screen, its settings and temporary folder in `folder`.
  pid_t OpenDeck(const std::string& deck, const std::string& folder) {
    return Spawn({QUILLON_PROGRAM, "open", deck}, {"DISPLAY=:" + *display, "QT_QPA_PLATFORM=xcb",
                                                   "QUILLON_REGISTRY_DIR=" + folder, "TMPDIR=" + folder});
  }
  // Exit, clicked in the main window.
  bool ClickExit(const XWindow& main) {
    return Xdotool(*display, {"mousemove", std::to_string(main.x + 8600 / 15), std::to_string(main.y + 855 / 15),
                              "click", "1"})
        .has_value();
  }

  std::optional<std::string> display;

 private:
  pid_t server_ = -1;
};

TEST_F(OpenWithRealInput, ADeckThatCantBeOpenedIsToldInTheSystemMessageBox) {
  const struct {
    const char* deck;
    const char* says;
  } cases[] = {
      {"no-such-deck.pptx", "doesn't exist or isn't a file"},
      {"bad/not-a-zip.pptx", "can't be opened"},
      {"bad/encrypted.pptx", "can't be opened"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deck);
    OutputFile errors;
    pid_t quillon = Spawn({QUILLON_PROGRAM, "open", std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/" + c.deck},
                          {"DISPLAY=:" + *display, "QT_QPA_PLATFORM=xcb"}, -1, -1, errors.fd);
    const Stopper stopQuillon{quillon};
    ASSERT_GT(quillon, 0);
    // Titled with the product's title, as every window of the program is.
    const auto box = WaitForWindow(*display, "Quillon Zodi", quillon);
    ASSERT_TRUE(box) << "no message box; the program said: " << errors.Text();
    // The box is drawn where it stands (the screen behind it is black).
    const auto shot = Grab(*display);
    ASSERT_TRUE(shot) << "xwd could not grab the screen";
    int drawn = 0;
    for (int y = std::max(box->y, 0); y < std::min(box->y + box->height, shot->height); ++y) {
      for (int x = std::max(box->x, 0); x < std::min(box->x + box->width, shot->width); ++x) {
        drawn += !(shot->At(x, y) == Rgb{0, 0, 0});
      }
    }
    EXPECT_GT(drawn, box->width * box->height / 2);
    // OK with the keyboard, the pointer over the box.
    ASSERT_TRUE(Xdotool(*display, {"mousemove", std::to_string(box->x + box->width / 2),
                                   std::to_string(box->y + box->height / 2), "key", "Return"}));
    const int status = WaitForExit(quillon);
    quillon = -1;
    ASSERT_TRUE(status >= 0 && WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(errors.Text().find(c.says), std::string::npos) << errors.Text();
  }
}

TEST_F(OpenWithRealInput, ThePointerAndTheKeysDoWhatTheWindowSaysAndNothingElse) {
  char settings[] = "/tmp/quillon-settings-XXXXXX";
  ASSERT_NE(::mkdtemp(settings), nullptr);
  const std::string deck = std::string(QUILLON_SOURCE_DIR) + "/examples/sample.pptx";
  // Settings and temporary folder of its own: the work files are deleted at Exit (the default).
  pid_t quillon = OpenDeck(deck, settings);
  const Stopper stopQuillon{quillon};
  ASSERT_GT(quillon, 0);
  const auto main = WaitForWindow(*display, "Quillon Zodi", quillon);
  ASSERT_TRUE(main) << "the main window never showed";
  auto x = [&](int twips) { return std::to_string(main->x + twips / 15); };
  auto y = [&](int twips) { return std::to_string(main->y + twips / 15); };
  auto closeSettings = [&] {
    ASSERT_TRUE(Xdotool(*display, {"key", "Escape"}));  // the dialog's Cancel
    ASSERT_TRUE(WaitForWindowGone(*display, "Settings", quillon));
  };

  // A double click on the hidden spot, left of the lower end of the Convert button.
  ASSERT_TRUE(Xdotool(*display, {"mousemove", x(90), y(3412), "click", "--repeat", "2", "--delay", "80", "1"}));
  ASSERT_TRUE(WaitForWindow(*display, "Settings", quillon)) << "the double click opened nothing";
  closeSettings();
  // Ctrl+Shift+P as a person types it: P let go at once, then Shift and Ctrl.
  ASSERT_TRUE(Xdotool(*display, {"key", "ctrl+shift+p"}));
  ASSERT_TRUE(WaitForWindow(*display, "Settings", quillon)) << "Ctrl+Shift+P opened nothing";
  closeSettings();

  // The focus on Exit (pressed, left and let go, so not clicked): "!" (Shift+1), "@", a letter
  // with an accent, AltGr and Escape leave the window open. The Settings dialog that
  // Ctrl+Shift+P opens afterwards shows that every key before it has been handled.
  ASSERT_TRUE(Xdotool(*display, {"mousemove", x(8600), y(855), "mousedown", "1", "mousemove", x(8600), y(1500),
                                 "mouseup", "1"}));
  ASSERT_TRUE(Xdotool(*display, {"key", "shift+1", "shift+2", "adiaeresis", "ISO_Level3_Shift", "Escape"}));
  ASSERT_TRUE(Xdotool(*display, {"key", "ctrl+shift+p"}));
  ASSERT_TRUE(WaitForWindow(*display, "Settings", quillon)) << "the main window is gone";
  closeSettings();
  EXPECT_FALSE(test_progress::HasEnded(quillon));
  const auto shot = Grab(*display);
  ASSERT_TRUE(shot);
  EXPECT_TRUE(FindRun(*shot, Rgb{72, 113, 133}, 200)) << "the main window's band is no longer on the screen";

  // The Options dialog, closed with its Cancel button, leaves its slide picture in the work
  // folder; Exit, clicked, closes the window and takes the work folder with it.
  ASSERT_TRUE(Xdotool(*display, {"mousemove", x(6795), y(855), "click", "1"}));
  const auto options = WaitForWindow(*display, "Set User Preferences", quillon);
  ASSERT_TRUE(options) << "Options opened nothing";
  ASSERT_TRUE(Xdotool(*display, {"mousemove", std::to_string(options->x + (4358 + 667) / 15),
                                 std::to_string(options->y + (3810 + 172) / 15), "click", "1"}));
  ASSERT_TRUE(WaitForWindowGone(*display, "Set User Preferences", quillon));
  ASSERT_TRUE(ClickExit(*main));
  const int status = WaitForExit(quillon);
  quillon = -1;
  std::vector<std::string> left;
  std::error_code ec;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(settings) + "/quillon-" + std::to_string(::getuid()), ec)) {
    left.push_back(entry.path().filename().string());
  }
  std::filesystem::remove_all(settings);
  ASSERT_TRUE(status >= 0 && WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(left.empty()) << testing::PrintToString(left);
}

// After a conversion and its preview, Exit and the title bar's close both end the program
// within a second, with the work files deleted: within a second of the time that passes, or,
// on a machine so busy that the program took longer to show its window, within that time.
TEST_F(OpenWithRealInput, AfterAConversionExitAndTheTitleBarBothEndTheProgramAtOnceAndDeleteTheWorkFiles) {
  using Clock = std::chrono::steady_clock;
  const std::string deck = std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/formats.pptx";
  const struct {
    const char* way;
    std::function<bool(const XWindow& main)> close;
  } ways[] = {
      {"Exit clicked", [&](const XWindow& main) { return ClickExit(main); }},
      {"closed from its title bar", [&](const XWindow& main) { return CloseFromTitleBar(*display, main.id); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    char settings[] = "/tmp/quillon-settings-XXXXXX";
    ASSERT_NE(::mkdtemp(settings), nullptr);
    const std::filesystem::path work = std::string(settings) + "/quillon-" + std::to_string(::getuid());
    // Settings and temporary folder of its own: the work files are deleted (the default).
    const Clock::time_point spawned = Clock::now();
    pid_t quillon = OpenDeck(deck, settings);
    const Stopper stopQuillon{quillon};
    ASSERT_GT(quillon, 0);
    const auto main = WaitForWindow(*display, "Quillon Zodi", quillon);
    ASSERT_TRUE(main) << "the main window never showed";
    const Clock::duration startUp = Clock::now() - spawned;
    // Convert, clicked; a good conversion ends in the preview, closed from its title bar.
    ASSERT_TRUE(Xdotool(*display, {"mousemove", std::to_string(main->x + (315 + 2505 / 2) / 15),
                                   std::to_string(main->y + (2115 + 1395 / 2) / 15), "click", "1"}));
    const auto preview = WaitForWindow(*display, "Quillon Zodi Viewer", quillon);
    ASSERT_TRUE(preview) << "the conversion ended without its preview";
    // One close request, whenever it comes (the player may still be getting ready).
    ASSERT_TRUE(CloseFromTitleBar(*display, preview->id));
    ASSERT_TRUE(WaitForWindowGone(*display, "Quillon Zodi Viewer", quillon)) << "the preview did not close";
    // The movie stays in the work folder for the save commands.
    const std::vector<std::string> before = FilesUnder(work);
    EXPECT_TRUE(std::any_of(before.begin(), before.end(), [](const std::string& f) { return f.ends_with(".SWF"); }))
        << testing::PrintToString(before);

    // The processes the program started for itself: the web view's, the picture decoders.
    const std::vector<pid_t> helpers = ProcessesBelow(quillon);
    EXPECT_FALSE(helpers.empty());
    const Clock::time_point asked = Clock::now();
    ASSERT_TRUE(way.close(*main));
    const int status = WaitForExit(quillon);
    const Clock::duration took = Clock::now() - asked;
    quillon = -1;
    const std::vector<std::string> left = FilesUnder(work);
    std::filesystem::remove_all(settings);
    ASSERT_TRUE(status >= 0 && WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(left.empty()) << testing::PrintToString(left);
    // None of them is left, not even as a process that has ended and waits to be reaped.
    for (const pid_t helper : helpers) EXPECT_NE(::kill(helper, 0), 0) << helper << " is left";
    EXPECT_LT(took, std::max<Clock::duration>(std::chrono::seconds(1), startUp))
        << "the program ended " << std::chrono::duration<double>(took).count() << " s after the close; it started in "
        << std::chrono::duration<double>(startUp).count() << " s";
  }
}

// Decks holding pictures that their libraries can't read without ending or stalling the program
// that reads them (JPEG XR ones that crash libjxr, a WMF that libwmf never finishes, an SVG of
// a font of millions of pixels): the window checks every picture of the deck as it opens it,
// shows itself, stays up and ends with Exit.
TEST_F(OpenWithRealInput, DecksOfDamagedAndHostilePicturesOpenTheWindow) {
  for (const char* deck : {"damaged/jxr-pictures.pptx", "damaged/hostile-pictures.pptx"}) {
    SCOPED_TRACE(deck);
    char settings[] = "/tmp/quillon-settings-XXXXXX";
    ASSERT_NE(::mkdtemp(settings), nullptr);
    pid_t quillon = OpenDeck(std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/" + deck, settings);
    const Stopper stopQuillon{quillon};
    ASSERT_GT(quillon, 0);
    const auto main = WaitForWindow(*display, "Quillon Zodi", quillon);
    ASSERT_TRUE(main) << "the main window never showed";
    EXPECT_FALSE(test_progress::HasEnded(quillon));
    ASSERT_TRUE(ClickExit(*main));
    const int status = WaitForExit(quillon);
    quillon = -1;
    std::filesystem::remove_all(settings);
    ASSERT_TRUE(status >= 0 && WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// A deck whose WMF keeps its decoder busy for seconds as the deck opens (libwmf never finishes
// it): `quillon open` says on its terminal what it is doing before its window shows, and a
// termination signal meanwhile ends the program with its decoder ended and reaped, none left.
TEST_F(OpenWithRealInput, ASlowOpeningIsPrintedAndAStopSignalEndsItsDecoderWithTheProgram) {
  char settings[] = "/tmp/quillon-settings-XXXXXX";
  ASSERT_NE(::mkdtemp(settings), nullptr);
  const std::string deck = std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/damaged/hostile-pictures.pptx";
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  OutputFile errors;
  pid_t quillon = Spawn({QUILLON_PROGRAM, "open", deck},
                        {"DISPLAY=:" + *display, "QT_QPA_PLATFORM=xcb", "QUILLON_REGISTRY_DIR=" + std::string(settings),
                         "TMPDIR=" + std::string(settings)},
                        -1, out[1], errors.fd);
  ::close(out[1]);
  const Stopper stopQuillon{quillon};
  ASSERT_GT(quillon, 0);
  // The first line, read while the program gets on, unless its window shows first.
  std::string line;
  bool windowShown = false;
  ASSERT_TRUE(test_progress::WaitWhileRunning(quillon, [&] {
    pollfd ready{out[0], POLLIN, 0};
    for (char c = 0; line.find('\n') == std::string::npos && ::poll(&ready, 1, 0) > 0 && ::read(out[0], &c, 1) == 1;)
      line += c;
    const auto found = Xdotool(*display, {"search", "--onlyvisible", "--name", "^Quillon Zodi$"});
    windowShown = found && !found->empty();
    return windowShown || line.find('\n') != std::string::npos;
  }, "the first line", [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); })) << errors.Text();
  EXPECT_EQ(line, "Opening " + deck + "\n");
  // The decoder at work on the WMF, the window not shown meanwhile.
  std::vector<pid_t> decoders;
  ASSERT_TRUE(test_progress::WaitWhileRunning(quillon, [&] {
    decoders.clear();
    for (const pid_t pid : ProcessesBelow(quillon)) {
      std::ifstream name("/proc/" + std::to_string(pid) + "/comm");
      std::string text;
      test_progress::ProcessStat stat;
      if (std::getline(name, text) && text == "quillon-decoder" && test_progress::ReadStat(pid, stat) && stat.ticks > 0)
        decoders.push_back(pid);
    }
    return !decoders.empty();
  }, "a decoder at work", [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }));
  const auto shown = Xdotool(*display, {"search", "--onlyvisible", "--name", "^Quillon Zodi$"});
  EXPECT_FALSE(windowShown || (shown && !shown->empty())) << "the window showed before the deck was open";
  ::kill(quillon, SIGTERM);
  const int status = WaitForExit(quillon);
  quillon = -1;
  ::close(out[0]);
  std::filesystem::remove_all(settings);
  ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << errors.Text();
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  // Gone with the program, not even a process that has ended and waits to be reaped.
  for (const pid_t decoder : decoders) EXPECT_NE(::kill(decoder, 0), 0) << decoder << " is left";
}

TEST(OpenOnXScreen, TheMainWindowShowsItsBandProgressAreaAndBars) {
  pid_t server = -1;
  const Stopper stopServer{server};
  const auto display = StartXvfb(server);
  if (!display) {
    GTEST_SKIP() << "Xvfb is not installed or can't start: the window can't be checked on a real X screen";
  }
  const std::string deck = std::string(QUILLON_SOURCE_DIR) + "/examples/sample.pptx";
  pid_t quillon = Spawn({QUILLON_PROGRAM, "open", deck}, {"DISPLAY=:" + *display, "QT_QPA_PLATFORM=xcb"});
  const Stopper stopQuillon{quillon};
  ASSERT_GT(quillon, 0);

  const Rgb band{72, 113, 133}, area{235, 243, 245};
  std::optional<Screen> shot;
  std::optional<std::pair<int, int>> corner;
  const auto seen = test_progress::WaitWhileRunning(quillon, [&] {
    shot = Grab(*display);
    if (shot) corner = FindRun(*shot, band, 200);
    return !shot || corner;
  }, "the band of the main window on the screen", [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
  ASSERT_TRUE(shot) << "xwd could not grab the screen";
  ASSERT_TRUE(seen);

  // The band is first seen under the title picture (735 twips, 49 pixels at 96 dpi), at the
  // panel's left edge; the window is centred on the 1280 x 1024 screen.
  const int left = corner->first, top = corner->second - 49;
  EXPECT_NEAR(left, (1280 - 600) / 2, 2);
  EXPECT_NEAR(top, (1024 - 318) / 2, 2);
  auto at = [&](int xTwips, int yTwips) { return shot->At(left + xTwips / 15, top + yTwips / 15); };
  EXPECT_EQ(at(3000, 900), band);
  EXPECT_EQ(at(150, 1200), (Rgb{255, 255, 255}));  // white panel between band and rule
  EXPECT_EQ(at(150, 3700), area);
  EXPECT_EQ(at(8000, 4700), area);
  // Both bars stand out of the progress area where they are placed, and nothing beside them.
  for (int barTop : {4020, 4320}) {
    int differing = 0;
    for (int x = 3240 + 15; x < 3240 + 2370 - 15; x += 15) {
      for (int y = barTop + 15; y < barTop + 255 - 15; y += 15) differing += !(at(x, y) == area);
    }
    EXPECT_GT(differing, 50) << barTop;
    EXPECT_EQ(at(3240 - 60, barTop + 120), area) << barTop;
  }
}

TEST(Open, WithoutADisplayItSaysSoAndEnds) {
  std::string why;
  const std::string platform = std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  ::unsetenv("WAYLAND_DISPLAY");
  ::setenv("DISPLAY", ":4711", 1);
  EXPECT_FALSE(host::DisplayAvailable(why));
  EXPECT_EQ(why, "no display to show the window on: the X display :4711 is not running");
  ::unsetenv("DISPLAY");
  EXPECT_FALSE(host::DisplayAvailable(why));
  EXPECT_NE(why.find("DISPLAY is not set"), std::string::npos);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EXPECT_TRUE(host::DisplayAvailable(why));
  if (platform.empty()) {
    ::unsetenv("QT_QPA_PLATFORM");
  } else {
    ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
  }

  // The program itself ends with status 1, before it opens anything.
  const std::string deck = std::string(QUILLON_SOURCE_DIR) + "/examples/sample.pptx";
  const pid_t quillon = Spawn({QUILLON_PROGRAM, "open", deck}, {"WAYLAND_DISPLAY="});
  ASSERT_GT(quillon, 0);
  const int status = WaitForExit(quillon);
  EXPECT_TRUE(status >= 0 && WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(Open, TheBoxSaysWhyTheWindowCantBeOpenedInOneSentence) {
  const std::pair<std::string, std::string> cases[] = {
      {"the presentation a.pptx doesn't exist or isn't a file",
       "The window can't be opened: the presentation a.pptx doesn't exist or isn't a file."},
      // The presentation program's own reason ends with its full stop.
      {"the presentation b.pptx can't be opened: Open \"/d/b.pptx\": not a presentation file of a known format.",
       "The window can't be opened: the presentation b.pptx can't be opened: Open \"/d/b.pptx\": not a "
       "presentation file of a known format."},
  };
  for (const auto& [reason, text] : cases) EXPECT_EQ(host::CantOpenMessage(reason), text);
}

// A stop signal while the window shows ends the program as Exit does: its work folder (and the
// lock that holds it) gone, nothing of the run left under the temporary folder, for each signal
// that would otherwise end the program where it stands.
TEST(OpenOffscreen, AStopSignalWhileTheWindowShowsLeavesNothingBehind) {
  const std::string deck = std::string(QUILLON_SOURCE_DIR) + "/examples/sample.pptx";
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) {
    SCOPED_TRACE(strsignal(signal));
    char folder[] = "/tmp/quillon-signal-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::filesystem::path temp = std::filesystem::path(folder) / "tmp";
    std::filesystem::create_directory(temp);
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    OutputFile errors;
    pid_t quillon = Spawn({QUILLON_PROGRAM, "open", deck},
                          {"QT_QPA_PLATFORM=offscreen", "QUILLON_REGISTRY_DIR=" + std::string(folder) + "/settings",
                           "TMPDIR=" + temp.string()},
                          -1, out[1], errors.fd);
    ::close(out[1]);
    const Stopper stopQuillon{quillon};
    ASSERT_GT(quillon, 0);
    // The window shows, and its work folder is there, held by its lock.
    std::string printed;
    ASSERT_TRUE(test_progress::WaitWhileRunning(quillon, [&] {
      pollfd ready{out[0], POLLIN, 0};
      for (char c = 0; ::poll(&ready, 1, 0) > 0 && ::read(out[0], &c, 1) == 1;) printed += c;
      if (printed.find("Showing the window\n") == std::string::npos) return false;
      for (const std::string& file : FilesUnder(temp))
        if (file.find("/run-") != std::string::npos && file.ends_with("/.lock")) return true;
      return false;
    }, "the window's work folder", [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); })) << errors.Text();
    ::kill(quillon, signal);
    const int status = WaitForExit(quillon);
    quillon = -1;
    ::close(out[0]);
    EXPECT_TRUE(status >= 0 && WIFEXITED(status)) << errors.Text();
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    // Only empty folders: the user's private one (and the toolkit's runtime folder).
    for (const std::string& file : FilesUnder(temp)) {
      EXPECT_TRUE(std::filesystem::is_directory(temp / file)) << file;
      EXPECT_EQ(file.find("run-"), std::string::npos) << file;
    }
    std::filesystem::remove_all(folder);
  }
}

// A deck whose WMF keeps its decoder busy for seconds as it opens, beside a JPEG XR whose check
// ends at once: the terminal hears that the opening goes on and is told the JPEG XR's note while
// the WMF's check still runs (its note, told first by the deck, comes when that ends), before
// the window comes, and the web engine the window then starts for its preview keeps its own
// words off the terminal.
TEST(OpenOffscreen, ASlowOpeningSaysItGoesOnPrintsEachNoteAsFoundAndTheWebEngineKeepsQuiet) {
  char folder[] = "/tmp/quillon-slow-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string deck = std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/damaged/hostile-pictures.pptx";
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  OutputFile errors;
  pid_t quillon = Spawn({QUILLON_PROGRAM, "open", deck},
                        {"QT_QPA_PLATFORM=offscreen", "QUILLON_REGISTRY_DIR=" + std::string(folder),
                         "TMPDIR=" + std::string(folder), "QUILLON_WEB_ENGINE_LOG="},
                        -1, out[1], errors.fd);
  ::close(out[1]);
  const Stopper stopQuillon{quillon};
  ASSERT_GT(quillon, 0);
  std::string printed;
  const auto read = [&] {
    pollfd ready{out[0], POLLIN, 0};
    for (char c = 0; ::poll(&ready, 1, 0) > 0 && ::read(out[0], &c, 1) == 1;) printed += c;
  };
  // The web view's process at work: the window is up, and its web engine has started.
  ASSERT_TRUE(test_progress::WaitWhileRunning(quillon, [&] {
    read();
    for (const pid_t pid : ProcessesBelow(quillon)) {
      std::ifstream name("/proc/" + std::to_string(pid) + "/comm");
      std::string text;
      test_progress::ProcessStat stat;
      if (std::getline(name, text) && text == "QtWebEngineProc" && test_progress::ReadStat(pid, stat) && stat.ticks > 0)
        return printed.find("Showing the window\n") != std::string::npos;
    }
    return false;
  }, "the web view's process", [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); })) << printed;
  ::kill(quillon, SIGTERM);
  const int status = WaitForExit(quillon);
  quillon = -1;
  ::close(out[0]);
  std::filesystem::remove_all(folder);
  EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
  const size_t going = printed.find("\nStill opening: "),
               quick = printed.find("\nnote: slide 1: the picture \"ppt/media/solid.wdp\""),
               slow = printed.find("\nnote: slide 1: the picture \"ppt/media/solid.wmf\""),
               window = printed.find("\nShowing the window\n");
  EXPECT_LT(going, slow) << printed;
  // Side by side, the quick picture's check ends first and is printed first; a single reader
  // checks the pictures in the deck's order.
  if (jobs::UsableCores() > 1) EXPECT_LT(quick, slow) << printed;
  else EXPECT_NE(quick, std::string::npos) << printed;
  EXPECT_LT(slow, window) << printed;
  const std::string said = errors.Text();
  for (const char* chatter : {"Sandboxing disabled", "qt.webenginecontext", "Init Parameters"})
    EXPECT_EQ(said.find(chatter), std::string::npos) << said;
}

TEST(Open, ADeckThatCantBeOpenedEndsWithStatus1AndNoWindow) {
  for (const char* deck : {"bad/not-a-zip.pptx", "bad/encrypted.pptx", "no-such-deck.pptx"}) {
    const pid_t quillon = Spawn({QUILLON_PROGRAM, "open", std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/" + deck},
                                {"QT_QPA_PLATFORM=offscreen"});
    ASSERT_GT(quillon, 0);
    const int status = WaitForExit(quillon);
    EXPECT_TRUE(status >= 0 && WIFEXITED(status)) << deck;
    EXPECT_EQ(WEXITSTATUS(status), 1) << deck;
  }
}

}  // namespace
