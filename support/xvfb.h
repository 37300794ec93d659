#pragma once
// A private X server for window tests: Xvfb on a display number it picks
// itself (-displayfd), so tests running side by side never collide, and a
// connection of the test's own that plays the host's part: parent windows,
// the children put into them, their geometry and their pixels.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace tolvanel::test {

inline bool on_path(const char* program) {
  const char* env = std::getenv("PATH");
  const std::string path = env != nullptr ? env : "";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string candidate = path.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

class Xvfb {
 public:
  // Starts the server and points DISPLAY at it; `options` go on its command
  // line too ("-extension", "MIT-SHM" makes a server without shared memory).
  bool start(const std::vector<std::string>& options = {}) {
    using namespace std::chrono_literals;
    int fds[2];
    if (pipe(fds) != 0) return false;
    // The command line is made before the fork: the child only runs it.
    std::vector<std::string> words{"Xvfb",         "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                   "2560x1600x24", "-nolisten",  "tcp",                  "-noreset"};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      unsetenv("LD_PRELOAD");  // what a sanitizer run preloads is not for the server
      execvp("Xvfb", argv.data());
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline && number.find('\n') == std::string::npos) {
      if (poll(&p, 1, 200) > 0) {
        char buf[16];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, std::size_t(n));
      }
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
      stop();
      return false;
    }
    number.resize(number.find('\n'));
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    return true;
  }
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  ~Xvfb() { stop(); }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// One server for a test suite: started, or null when Xvfb is not installed or
// does not start.
inline Xvfb* start_xvfb(const std::vector<std::string>& options = {}) {
  if (!on_path("Xvfb")) return nullptr;
  auto* server = new Xvfb();
  if (!server->start(options)) {
    delete server;
    return nullptr;
  }
  return server;
}

// Why a window test cannot run, or null when the server is up.
inline const char* without_xvfb(const Xvfb* server) {
  if (!on_path("Xvfb")) return "Xvfb is not installed (apt-get install xvfb)";
  if (server == nullptr) return "Xvfb did not start";
  return nullptr;
}

// The host's side of the X server.
class HostDisplay {
 public:
  explicit HostDisplay(const std::string& display) {
    conn_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(conn_)) return;
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
  }
  ~HostDisplay() {
    for (const xcb_window_t w : windows_) xcb_destroy_window(conn_, w);
    xcb_disconnect(conn_);
  }
  HostDisplay(const HostDisplay&) = delete;
  HostDisplay& operator=(const HostDisplay&) = delete;

  bool ok() const { return screen_ != nullptr; }

  // A mapped top-level window, as a host's editor frame. Windows that overlap
  // hide each other's pixels: give each its own place.
  xcb_window_t make_parent(std::int16_t x = 0, std::int16_t y = 0, std::uint16_t width = 1400,
                           std::uint16_t height = 900) {
    const xcb_window_t w = xcb_generate_id(conn_);
    const std::uint32_t values[] = {screen_->black_pixel};
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, screen_->root, x, y, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_BACK_PIXEL, values);
    xcb_map_window(conn_, w);
    xcb_flush(conn_);
    windows_.push_back(w);
    return w;
  }

  std::vector<xcb_window_t> children(xcb_window_t parent) {
    std::vector<xcb_window_t> out;
    if (auto* tree = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, parent), nullptr)) {
      const xcb_window_t* kids = xcb_query_tree_children(tree);
      out.assign(kids, kids + xcb_query_tree_children_length(tree));
      free(tree);
    }
    return out;
  }

  struct Geometry {
    int width = 0;
    int height = 0;
  };
  Geometry geometry(xcb_window_t window) {
    Geometry g;
    if (auto* r = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, window), nullptr)) {
      g = {r->width, r->height};
      free(r);
    }
    return g;
  }

  // The window's pixels as 0xRRGGBB values, row by row; empty when it cannot be read.
  std::vector<std::uint32_t> screenshot(xcb_window_t window, int width, int height) {
    std::vector<std::uint32_t> px;
    auto* img = xcb_get_image_reply(conn_,
                                    xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, std::uint16_t(width),
                                                  std::uint16_t(height), ~0u),
                                    nullptr);
    if (img == nullptr) return px;
    const std::uint8_t* data = xcb_get_image_data(img);
    const int length = xcb_get_image_data_length(img);
    for (int i = 0; i + 3 < length; i += 4) {
      px.push_back(std::uint32_t(data[i]) | std::uint32_t(data[i + 1]) << 8 | std::uint32_t(data[i + 2]) << 16);
    }
    free(img);
    return px;
  }

  xcb_connection_t* connection() const { return conn_; }

 private:
  xcb_connection_t* conn_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  std::vector<xcb_window_t> windows_;
};

// Two colours within `tolerance` in each channel.
inline bool near_rgb(std::uint32_t a, std::uint32_t b, int tolerance = 1) {
  for (const int shift : {0, 8, 16}) {
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  }
  return true;
}

}  // namespace tolvanel::test
