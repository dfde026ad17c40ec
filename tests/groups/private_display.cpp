// See private_display.h. Xvfb names its display on the file descriptor given
// with -displayfd once it accepts clients; openbox is ready when it owns the
// window manager selection of screen 0.
#include "tests/groups/private_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

namespace quarn::testing {
namespace {

// Builds a null-terminated array of pointers into the strings of `argv`, which is held by value so
// the strings outlive the call. posix_spawnp looks `args[0]` up on PATH and passes the current
// environment. A failed spawn returns -1, so callers treat any pid of 0 or less as nothing
// started.
pid_t spawn(std::vector<std::string> argv, posix_spawn_file_actions_t* actions = nullptr) {
  std::vector<char*> args;
  for (auto& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], actions, nullptr, args.data(), environ) != 0) return -1;
  return pid;
}

// Sends SIGTERM, then polls up to 100 times, 20 ms apart (about two seconds), for the child to
// exit. After that it sends SIGKILL and reaps the child with a blocking wait. The pid is reset to
// -1 either way, so a second call does nothing.
void stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

// Connecting and disconnecting at once tells only whether a server answers on that display name.
bool accepts_clients(const std::string& display_name) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return false;
  XCloseDisplay(display);
  return true;
}

// Under ICCCM, the window manager of screen 0 owns the WM_S0 selection. An owner of None means no
// manager has taken the screen yet.
bool has_window_manager(const std::string& display_name) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return false;
  const Atom selection = XInternAtom(display, "WM_S0", False);
  const bool owned = XGetSelectionOwner(display, selection) != None;
  XCloseDisplay(display);
  return owned;
}

}  // namespace

PrivateDisplay::PrivateDisplay(bool window_manager) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Xvfb is told to use descriptor 3, which in the child is the write end of the pipe. Its stdout
  // and stderr are sent to /dev/null.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  server_ = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"}, &actions);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its copy of the write end so that read returns 0 (end of file) once Xvfb
  // exits, instead of waiting forever.
  close(pipe_fds[1]);
  std::string number;
  pollfd wait{pipe_fds[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Reads the display number one byte at a time for up to 20 seconds, waking every 200 ms. For
  // example, "99\n" gives "99", and the newline ends the loop. A poll error, end of file or a
  // failed read also ends it.
  while (server_ > 0 && std::chrono::steady_clock::now() < deadline && poll(&wait, 1, 200) >= 0) {
    char c = 0;
    // POLLHUP is accepted as well, so end of file is read and breaks the loop instead of spinning
    // until the deadline.
    if ((wait.revents & (POLLIN | POLLHUP)) == 0) continue;
    if (read(pipe_fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(pipe_fds[0]);
  // An empty number means the server never reported a display. ready_ stays false, and the
  // destructor stops any server that was started.
  if (number.empty()) return;
  name_ = ":" + number;
  // Overwrites DISPLAY for the whole process, so GTK, and openbox through the inherited
  // environment, connect to this server.
  setenv("DISPLAY", name_.c_str(), 1);
  // On a busy machine the server may take a moment to take its first client.
  bool open = false;
  // Up to 400 tries, 50 ms apart, which is about 20 seconds.
  for (int i = 0; i < 400 && !open; ++i) {
    open = accepts_clients(name_);
    if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!open) return;
  if (window_manager) {
    // A window manager that gave up at start is started again, a few times.
    bool up = false;
    // Each attempt first stops the previous openbox. It then watches the new one for up to 400
    // checks, 50 ms apart.
    for (int attempt = 0; attempt < 3 && !up; ++attempt) {
      stop(window_manager_);
      window_manager_ = spawn({"openbox", "--sm-disable"});
      for (int i = 0; i < 400 && !up; ++i) {
        // A pid of 0 or less means the spawn failed, and a reaped pid means openbox exited. Either
        // way the inner loop stops, and the next attempt starts it again.
        if (window_manager_ <= 0 || waitpid(window_manager_, nullptr, WNOHANG) == window_manager_) {
          window_manager_ = -1;  // it ended; start it again
          break;
        }
        up = has_window_manager(name_);
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    if (!up) return;
  }
  // ready_ becomes true only after the server and, when asked for, the window manager are both
  // running.
  ready_ = true;
}

// The window manager is stopped before the server it is connected to.
PrivateDisplay::~PrivateDisplay() {
  stop(window_manager_);
  stop(server_);
}

}  // namespace quarn::testing
