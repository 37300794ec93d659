// GUI: the plug-in's editor window, embedded in a host window or floating.
// Sizes are in physical pixels on X11; set_scale tells the plug-in the
// host's content scale where the windowing system has one.
#pragma once

#include "framework/clap/abi/plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

static const CLAP_CONSTEXPR char CLAP_EXT_GUI[] = "clap.gui";

// Window system names for is_api_supported, create and clap_window.api.
static const CLAP_CONSTEXPR char CLAP_WINDOW_API_WIN32[] = "win32";
static const CLAP_CONSTEXPR char CLAP_WINDOW_API_COCOA[] = "cocoa";
static const CLAP_CONSTEXPR char CLAP_WINDOW_API_X11[] = "x11";
static const CLAP_CONSTEXPR char CLAP_WINDOW_API_WAYLAND[] = "wayland";

typedef void* clap_hwnd;
typedef void* clap_nsview;
typedef unsigned long clap_xwnd;  // an X11 Window id

// A native window handle; api says which member of the union is set.
typedef struct clap_window {
  const char* api;
  union {
    clap_nsview cocoa;
    clap_xwnd x11;
    clap_hwnd win32;
    void* ptr;  // for any other window system
  };
} clap_window_t;

typedef struct clap_gui_resize_hints {
  bool can_resize_horizontally;
  bool can_resize_vertically;
  // When both are resizable: keep width:height at this ratio.
  bool preserve_aspect_ratio;
  uint32_t aspect_ratio_width;
  uint32_t aspect_ratio_height;
} clap_gui_resize_hints_t;

// Every call is [main-thread].
typedef struct clap_plugin_gui {
  bool(CLAP_ABI* is_api_supported)(const clap_plugin_t* plugin, const char* api, bool is_floating);
  // The window system and mode the plug-in would pick. Both outputs may be
  // left untouched when the answer is false.
  bool(CLAP_ABI* get_preferred_api)(const clap_plugin_t* plugin, const char** api,
                                    bool* is_floating);

  // Builds the editor, not yet shown. An embedded editor then waits for
  // set_parent, a floating one for set_transient.
  bool(CLAP_ABI* create)(const clap_plugin_t* plugin, const char* api, bool is_floating);
  void(CLAP_ABI* destroy)(const clap_plugin_t* plugin);

  // Answers false when the window system has its own scaling (the plug-in
  // then reads it from the system).
  bool(CLAP_ABI* set_scale)(const clap_plugin_t* plugin, double scale);

  bool(CLAP_ABI* get_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
  bool(CLAP_ABI* can_resize)(const clap_plugin_t* plugin);
  bool(CLAP_ABI* get_resize_hints)(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
  // Turns a proposed size into the nearest one the editor accepts.
  bool(CLAP_ABI* adjust_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
  bool(CLAP_ABI* set_size)(const clap_plugin_t* plugin, uint32_t width, uint32_t height);

  // Embeds the editor in the host's window.
  bool(CLAP_ABI* set_parent)(const clap_plugin_t* plugin, const clap_window_t* window);
  // Keeps a floating editor above the given window.
  bool(CLAP_ABI* set_transient)(const clap_plugin_t* plugin, const clap_window_t* window);
  // Title for a floating window.
  void(CLAP_ABI* suggest_title)(const clap_plugin_t* plugin, const char* title);

  bool(CLAP_ABI* show)(const clap_plugin_t* plugin);
  bool(CLAP_ABI* hide)(const clap_plugin_t* plugin);
} clap_plugin_gui_t;

typedef struct clap_host_gui {
  // The plug-in's resize hints changed. [thread-safe & !floating]
  void(CLAP_ABI* resize_hints_changed)(const clap_host_t* host);
  // The editor wants a new size; on true the host will call set_size.
  // [thread-safe & !floating]
  bool(CLAP_ABI* request_resize)(const clap_host_t* host, uint32_t width, uint32_t height);
  // [thread-safe]
  bool(CLAP_ABI* request_show)(const clap_host_t* host);
  // [thread-safe]
  bool(CLAP_ABI* request_hide)(const clap_host_t* host);
  // A floating window was closed by the user, or the connection to the
  // window system was lost (was_destroyed: the host must call destroy).
  // [thread-safe]
  void(CLAP_ABI* closed)(const clap_host_t* host, bool was_destroyed);
} clap_host_gui_t;

#ifdef __cplusplus
}
#endif
