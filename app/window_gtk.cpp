// GTK 3 + WebKitGTK 4.1 window. The page reaches the bridge through one injected global,
// `quorvel`; each call runs on a worker thread (git mostly waits, so more workers than cores)
// and its answer is handed back to the page on the UI thread.

#include "window_gtk.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "repository_watcher.hpp"
#include "window_memory.hpp"

namespace {

// Defines window.quorvel before any page script runs. Answers travel as JSON text so that
// every value keeps its exact shape. Each call carries an id: a running call's progress and
// questions arrive as "quorvel-event" events on window ({id, progress} or {id, prompt}), and
// quorvel.call("cancel_operation", id) ends it. Answers come back through the reply's text
// channel (see deliver_reply): "quorvel-result:" and the JSON of {result, outcome, sentence}, or
// "quorvel-error:" and the message; any other text is WebKit's own failure to deliver the call.
// call() gives the result; start() also gives `answer`, the whole reply (the page's typed client
// reads outcome codes from it).
constexpr const char* kBridgeScript = R"JS(
(() => {
  const handler = window.webkit.messageHandlers.quorvel;
  const RESULT = "quorvel-result:";
  const ERROR = "quorvel-error:";
  const answer = (e) => {
    const text = String(e && typeof e.message === "string" ? e.message : e);
    if (text.startsWith(RESULT)) return JSON.parse(text.slice(RESULT.length));
    throw new Error(text.startsWith(ERROR) ? text.slice(ERROR.length) : text);
  };
  let nextId = 1;
  const start = (name, ...args) => {
    const id = nextId++;
    const reply = handler.postMessage(JSON.stringify({ id, op: name, args })).then(() => {
      throw new Error("The application did not answer " + name);
    }, answer);
    // A getter: a call read only through `answer` leaves no second promise to be rejected unheard.
    return { id, answer: reply, get result() { return reply.then((r) => r.result); } };
  };
  const call = (name, ...args) => start(name, ...args).result;
  Object.defineProperty(window, "quorvel", {
    value: Object.freeze({ call, start }),
    writable: false,
    configurable: false,
  });
  // Ctrl+= / Ctrl+- / Ctrl+0 zoom the whole page, as in a browser, whatever has the focus.
  const zoomKeys = { "=": "in", "+": "in", "-": "out", "0": "reset" };
  window.addEventListener("keydown", (event) => {
    const change = zoomKeys[event.key];
    if (!change || !event.ctrlKey || event.altKey || event.metaKey) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    call("zoom_page", change).catch(() => {});
  }, true);
})();
)JS";

constexpr const char* kResultTag = "quorvel-result:";
constexpr const char* kErrorTag = "quorvel-error:";

std::string file_uri(const std::string& absolute_path) {
  gchar* uri = g_filename_to_uri(absolute_path.c_str(), nullptr, nullptr);
  std::string text = uri ? uri : "file://" + absolute_path;
  g_free(uri);
  return text;
}

std::string without_fragment(const std::string& uri) { return uri.substr(0, uri.find('#')); }

// Runs bridge calls off the UI thread. It lives until the process ends: a call may still be
// waiting for git when the window closes, and nothing is gained by waiting for it.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned count) {
    for (unsigned i = 0; i < count && start_worker(); ++i) {
    }
  }
  void post(std::function<void()> job) {
    // Without a single worker (the system refused every thread) a call runs where it was
    // made rather than waiting for ever.
    if (workers_ == 0 && !start_worker()) {
      job();
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

 private:
  void work() {
    while (true) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }
  bool start_worker() {
    try {
      std::thread([this] { work(); }).detach();
    } catch (const std::system_error&) {
      return false;  // a process limit: the workers made so far serve
    }
    ++workers_;
    return true;
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::atomic<unsigned> workers_{0};
};

// One answer on its way back to the UI thread. Only the reply object is kept: it is all WebKit
// needs to answer the page.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  bool ok = false;
  std::string text;  // JSON of the result, or the error message
};

// Start-up measurement (tests/e2e/measure_startup.mjs): with QUORVEL_STARTUP_TRACE set, the
// moment the first answer is handed to the page is reported on the monotonic clock, which the
// measuring script shares.
void trace_first_answer() {
  static bool done = false;
  if (done) return;
  done = true;
  if (!std::getenv("QUORVEL_STARTUP_TRACE")) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  g_printerr("quorvel: first bridge answer at monotonic %.3f ms\n", now.tv_sec * 1e3 + now.tv_nsec / 1e6);
}

gboolean deliver_reply(gpointer data) {
  auto* pending = static_cast<PendingReply*>(data);
  trace_first_answer();
  // Text only, no JavaScript value. WebKit serializes a reply value inside its own shared
  // JavaScript context, whatever context the value was made in, and replaces that context
  // after a quiet spell; an answer made in the message's context and handed back later can
  // be read by another JavaScript engine than the one that made it. With value replies the
  // window process crashed in the JavaScript allocator ("pas panic ... Alloc bit not set")
  // during long automated sessions; the text channel involves no JavaScript value at all.
  const std::string text = (pending->ok ? kResultTag : kErrorTag) + pending->text;
  webkit_script_message_reply_return_error_message(pending->reply, text.c_str());
  webkit_script_message_reply_unref(pending->reply);
  delete pending;
  return G_SOURCE_REMOVE;
}

}  // namespace

struct GtkWebWindow::State {
  WindowParameters params;
  std::string page_uri;
  GtkWidget* window = nullptr;
  WindowPlacement placement;  // what is remembered in the settings file
  guint placement_save_source = 0;
  bool page_loaded = false;
  std::mutex folders_mutex;
  std::vector<std::string> requested_folders;
  WebKitWebView* view = nullptr;
  WebKitWebContext* context = nullptr;
  WebKitUserContentManager* content = nullptr;
  const QuorvelApi* api = nullptr;
  WorkerPool& pool = *new WorkerPool(std::max(8u, 4 * std::thread::hardware_concurrency()));

  bool automation = false;  // driven by a test over WebDriver (QUORVEL_AUTOMATION=1)
  std::deque<gint64> crash_times;  // when the page's process crashed lately (monotonic)
  GtkWidget* failure_bar = nullptr;
  GtkWidget* failure_label = nullptr;

  bool is_our_page(const char* uri) const { return uri && without_fragment(uri) == page_uri; }

  // Native, not HTML: the page's own process is what keeps failing.
  void show_page_failure(const char* what) {
    const std::string text = std::string("The window's page ") + what + " " + std::to_string(crash_times.size()) +
                             " times in a short while and was not reloaded again. Your repositories are not "
                             "affected. Reload it, or restart Quorvel.";
    gtk_label_set_text(GTK_LABEL(failure_label), text.c_str());
    gtk_widget_show(failure_bar);
  }
};

namespace {

struct PageEvent {
  GtkWebWindow::State* state;
  std::string json;
};

gboolean deliver_event(gpointer data) {
  std::unique_ptr<PageEvent> event(static_cast<PageEvent*>(data));
  const std::string script =
      "window.dispatchEvent(new CustomEvent('quorvel-event', {detail: " + event->json + "}));";
  webkit_web_view_evaluate_javascript(event->state->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
  return G_SOURCE_REMOVE;
}

void post_event(GtkWebWindow::State* state, const Json& event) {
  auto* pending = new PageEvent{state, event.dump(-1, ' ', false, Json::error_handler_t::replace)};
  // The same priority as answers (see on_script_message): a busy page must not hold back a
  // question that git is waiting on.
  g_idle_add_full(G_PRIORITY_DEFAULT, deliver_event, pending, nullptr);
}

// The running call `id` of the page: its progress and questions go to the page as events.
std::shared_ptr<Operation> page_operation(GtkWebWindow::State* state, int64_t id) {
  auto progress = [state, id](const ProgressReport& report) {
    post_event(state, Json{{"id", id},
                           {"progress", {{"phase", report.phase},
                                         {"percent", report.percent ? Json(*report.percent) : Json(nullptr)},
                                         {"text", report.text}}}});
  };
  auto prompt = [state, id](const PromptRequest& request) {
    post_event(state, Json{{"id", id}, {"prompt", {{"kind", request.kind}, {"text", request.text}}}});
  };
  auto events = [state, id](const std::string& member, const std::string& value_json) {
    post_event(state, Json{{"id", id}, {member, Json::parse(value_json, nullptr, false)}});
  };
  return std::make_shared<Operation>(id, progress, prompt, events);
}

std::string run_operation(const QuorvelApi& api, const std::string& request_text, bool& ok, std::string& error) {
  try {
    Json request = parse_bridge_request(request_text);
    Json args = request.contains("args") ? request["args"] : Json::array();
    BridgeAnswer answer = call_bridge_operation(api, request.at("op").get<std::string>(), args);
    ok = true;
    // The same members as the headless bridge's reply, without the id (the reply is the call's).
    return "{\"result\":" + answer.result + answer_members_text(answer) + "}";
  } catch (const std::exception& e) {
    ok = false;
    error = e.what();
  } catch (...) {
    ok = false;
    error = "Unknown failure";
  }
  return {};
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* state = static_cast<GtkWebWindow::State*>(data);
  // Only our own page may use the bridge.
  if (!state->api || !state->is_our_page(webkit_web_view_get_uri(state->view)) || !jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(
        reply, (std::string(kErrorTag) + "The bridge serves only the application page").c_str());
    return TRUE;
  }
  gchar* raw = jsc_value_to_string(value);
  std::string request_text = raw ? raw : "";
  g_free(raw);

  auto* pending = new PendingReply{webkit_script_message_reply_ref(reply), false, {}};
  std::string op_name;
  std::optional<int64_t> id;
  try {
    Json request = parse_bridge_request(request_text);
    op_name = request.at("op").get<std::string>();
    if (request.contains("id") && request["id"].is_number_integer()) id = request["id"].get<int64_t>();
  } catch (...) {
  }
  const BridgeOperation* op = find_bridge_operation(op_name);
  auto job = [state, pending, request_text, id] {
    std::shared_ptr<Operation> operation = id ? page_operation(state, *id) : nullptr;
    std::optional<OperationScope> scope;
    if (operation) scope.emplace(operation);
    std::string error;
    std::string result = run_operation(*state->api, request_text, pending->ok, error);
    pending->text = pending->ok ? std::move(result) : error;
  };
  if (op && op->needs_ui_thread) {
    // Not inside this handler: the folder picker runs a nested main loop, and WebKit would be
    // asked to handle further messages (and replies) while still inside its own dispatch of
    // this one. From the main loop the picker is an ordinary modal dialog.
    auto* ui_job = new std::function<void()>([job, pending] {
      job();
      deliver_reply(pending);
    });
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        ui_job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  } else {
    state->pool.post([job, pending] {
      job();
      // At the default priority, not as an idle task: a busy page (scrolling, animations, a
      // stream of input) can keep the main loop from ever being idle, and an answer would
      // wait for as long as the page stayed busy.
      g_idle_add_full(G_PRIORITY_DEFAULT, deliver_reply, pending, nullptr);
    });
  }
  return TRUE;
}

bool is_web_link(const char* uri) {
  return uri && (g_str_has_prefix(uri, "http://") || g_str_has_prefix(uri, "https://"));
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* state = static_cast<GtkWebWindow::State*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && state->is_our_page(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Anything else never loads in this window; a web link the user clicked opens in the browser.
  if (is_web_link(uri) && webkit_navigation_action_is_user_gesture(action)) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    gtk_show_uri_on_window(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, uri, GDK_CURRENT_TIME, nullptr);
  } else {
    // Said on standard error so that a link that "does nothing" can be explained.
    g_printerr("quorvel: refused to load %s\n", uri ? uri : "(no address)");
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

const char* termination_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "ran out of memory";
    default: return "was ended";
  }
}

// A page that keeps crashing is not reloaded for ever: after kMaxReloads crashes within
// kReloadWindow the window stops, says so, and offers a reload by hand.
constexpr int kMaxReloads = 3;
constexpr gint64 kReloadWindow = 120 * G_USEC_PER_SEC;

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* state = static_cast<GtkWebWindow::State*>(data);
  // Ended on purpose by us (the window is closing): nothing to recover.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const gint64 now = g_get_monotonic_time();
  auto& crashes = state->crash_times;
  crashes.push_back(now);
  while (!crashes.empty() && now - crashes.front() > kReloadWindow) crashes.pop_front();
  if (static_cast<int>(crashes.size()) > kMaxReloads) {
    g_printerr("quorvel: the page's process %s again (%d times in %d s); not reloading it\n", termination_text(reason),
               static_cast<int>(crashes.size()), static_cast<int>(kReloadWindow / G_USEC_PER_SEC));
    state->show_page_failure(termination_text(reason));
    return;
  }
  g_printerr("quorvel: the page's process %s; reloading it\n", termination_text(reason));
  webkit_web_view_load_uri(view, state->page_uri.c_str());
}

void on_reload_clicked(GtkInfoBar*, gint, gpointer data) {
  auto* state = static_cast<GtkWebWindow::State*>(data);
  state->crash_times.clear();
  gtk_widget_hide(state->failure_bar);
  webkit_web_view_load_uri(state->view, state->page_uri.c_str());
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  g_printerr("quorvel: cannot load %s: %s\n", uri, error ? error->message : "unknown error");
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The commit message is checked in the user's languages, in their order: the system's locale
// (LANGUAGE, then LC_ALL, LC_MESSAGES, LANG) as GLib reads it. Each name is given as the system
// writes it without its encoding or modifier ("de_DE", then "de"); WebKit uses those it has a
// dictionary for. The page decides per field (`spellcheck`, off by the user's setting).
void enable_spell_checking(WebKitWebContext* context) {
  std::vector<std::string> names;
  for (const gchar* const* n = g_get_language_names(); n && *n; ++n) {
    const std::string name = *n;
    if (name.empty() || name == "C" || name == "POSIX" || name.find_first_of(".@") != std::string::npos) continue;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  // The C locale is the system speaking English.
  if (names.empty()) names.push_back("en_US");
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  std::vector<const gchar*> list;
  for (const auto& name : names) list.push_back(name.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, list.data());
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
  // Keep WebKit's menu in text fields (cut, copy, paste and, over a misspelt word, the
  // spelling suggestions) and over selections; hide reload, back and inspect.
  const bool editable = webkit_hit_test_result_context_is_editable(hit);
  const bool selection = webkit_hit_test_result_context_is_selection(hit);
  return editable || selection ? FALSE : TRUE;
}

// The placement is written shortly after it stops changing (a drag sends many events), so it
// is kept even when the window does not close normally.
gboolean save_placement_now(gpointer data) {
  auto* state = static_cast<GtkWebWindow::State*>(data);
  state->placement_save_source = 0;
  remember_window_placement(state->placement);
  return G_SOURCE_REMOVE;
}

void schedule_placement_save(GtkWebWindow::State* state) {
  if (state->placement_save_source) g_source_remove(state->placement_save_source);
  state->placement_save_source = g_timeout_add(400, save_placement_now, state);
}

gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* state = static_cast<GtkWebWindow::State*>(data);
  // The size and place to come back to are those of the window when it is not maximised.
  if (state->placement.maximized) return FALSE;
  WindowPlacement now = state->placement;
  gtk_window_get_size(GTK_WINDOW(widget), &now.width, &now.height);
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
  now.x = x;
  now.y = y;
  if (now.width != state->placement.width || now.height != state->placement.height || now.x != state->placement.x ||
      now.y != state->placement.y) {
    state->placement = now;
    schedule_placement_save(state);
  }
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* state = static_cast<GtkWebWindow::State*>(data);
  const bool maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  if (maximized != state->placement.maximized) {
    state->placement.maximized = maximized;
    schedule_placement_save(state);
  }
  return FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* state = static_cast<GtkWebWindow::State*>(data);
  if (state->placement_save_source) {
    g_source_remove(state->placement_save_source);
    save_placement_now(state);
  }
  return FALSE;
}

// Tells the page that folders wait for it. The script is a constant: the folders themselves
// travel through the bridge, never inside script text.
void notify_page_of_folders(GtkWebWindow::State* state) {
  if (!state->page_loaded) return;  // the page takes them when it starts
  webkit_web_view_evaluate_javascript(state->view, "window.dispatchEvent(new Event('quorvel-open-folders'))", -1,
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* state = static_cast<GtkWebWindow::State*>(data);
  if (event == WEBKIT_LOAD_STARTED) {
    state->page_loaded = false;
    // The page that started them is gone (a reload, a crash): nobody will cancel its watches,
    // and each holds a worker.
    end_running_repository_watches();
  }
  if (event == WEBKIT_LOAD_FINISHED) state->page_loaded = true;
  // Under automation the window says when its page has loaded: after a crash the test
  // driver's session is gone, and this line is how a test sees the page come back.
  if (event == WEBKIT_LOAD_FINISHED && state->automation && state->is_our_page(webkit_web_view_get_uri(view)))
    g_printerr("quorvel: page loaded\n");
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<GtkWebWindow::State*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "quorvel");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

// The colour the window shows before the page paints its first frame: the page's own theme, so
// that a light page does not open on a dark flash. The page follows the desktop unless the user
// forced a theme; WebKitGTK takes the desktop's preference from the same two GTK settings.
std::string first_frame_background(const std::string& theme, const std::string& dark_background) {
  bool dark = theme == "dark";
  if (theme != "light" && theme != "dark") {
    gboolean prefer_dark = FALSE;
    gchar* name = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
    std::string theme_name = name ? name : "";
    g_free(name);
    std::transform(theme_name.begin(), theme_name.end(), theme_name.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto ends_with = [&](const std::string& tail) {
      return theme_name.size() >= tail.size() && theme_name.compare(theme_name.size() - tail.size(), tail.size(), tail) == 0;
    };
    dark = prefer_dark || ends_with("-dark") || ends_with(":dark");
  }
  return dark ? dark_background : "#ffffff";
}

}  // namespace

// True when EGL lists graphics devices and every one is Mesa's software renderer (llvmpipe), the
// case of a machine or a sandbox without a usable GPU. WebKit then composites the page through GL
// on the CPU: every new picture of the page waited seconds for the software renderer (shaders
// compiled on the CPU, whole frames read back), and its buffers and the GL libraries added about
// 80 MB to the window's processes. Asking EGL for its device list loads no GL driver.
bool only_software_gl() {
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!client || !std::strstr(client, "EGL_EXT_device_enumeration") || !std::strstr(client, "EGL_EXT_device_query"))
    return false;
  auto query_devices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
  auto device_string = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
  if (!query_devices || !device_string) return false;
  EGLDeviceEXT devices[32];
  EGLint count = 0;
  if (!query_devices(32, devices, &count) || count <= 0) return false;
  for (EGLint i = 0; i < count; ++i) {
    const char* extensions = device_string(devices[i], EGL_EXTENSIONS);
    if (!extensions || !std::strstr(extensions, "EGL_MESA_device_software")) return false;
  }
  return true;
}

namespace {
// Set by keep_software_gl_out_of_window_process() when it chose GDK_GL itself.
bool gdk_gl_set_here = false;
}  // namespace

void keep_software_gl_out_of_window_process() {
  // GTK opens GLX when it opens the X display, only to pick visuals for GL, and WebKit's
  // window side opens an EGL display to offer the page's process a GPU and GPU buffers. With
  // Mesa's software renderer alone, both load its driver and LLVM with it (about 40 MB of this
  // process) for GL that this process never draws with: the page is drawn without accelerated
  // compositing. These three switches keep both from opening GL; a value the user set is kept.
  // GTK reads GDK_GL when it opens the display, WebKit the other two once, for its first page
  // process; they stay set (they concern WebKit alone, and a WebKit program started from here
  // finds the same machine). The page's process still opens EGL: WebKit 2.50 paints through
  // it even without compositing, so the driver stays loaded there.
  gdk_gl_set_here = !std::getenv("GDK_GL");
  setenv("GDK_GL", "disable", 0);
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  // The render node handed to the page's process; a set value spares the EGL display that
  // would find it. There is none without a GPU, and with the renderer above off it is unused.
  setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null", 0);
}

void forget_gdk_gl_choice() {
  // Programs the window starts (a terminal, an editor) would inherit it and lose GL. This runs
  // on the main thread at start-up, before any worker runs a child process.
  if (gdk_gl_set_here) g_unsetenv("GDK_GL");
  gdk_gl_set_here = false;
}

void compile_no_page_script_in_window_process() {
  // The page's script runs in the page's process. WebKit starts a script engine here as well,
  // only to hand over the page's messages (strings), and its compilers' first use maps about
  // 1 MB of code and data that this process never needs. The option is this process's own: the
  // page's process reads its options from its own environment and keeps its compilers. A value
  // the user set in that environment applies here too.
  if (!std::getenv("JSC_useJIT")) jsc_options_set_boolean(JSC_OPTIONS_USE_JIT, FALSE);
}

GtkWebWindow::GtkWebWindow(GtkApplication* application, WindowParameters params)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.params = std::move(params);
  s.page_uri = file_uri(s.params.page_path);

  // Tests drive the real window over WebDriver; that is allowed only when they ask for it.
  const char* automation_env = std::getenv("QUORVEL_AUTOMATION");
  const bool automation = automation_env && std::string(automation_env) == "1";
  s.automation = automation;

  s.placement = load_window_placement(s.params.width, s.params.height);
  // The theme the user chose ("light", "dark", or anything else for the desktop's).
  const std::string saved_theme = theme_from_settings();
  s.params.background = first_frame_background(saved_theme, s.params.background);
  s.window = gtk_application_window_new(application);
  gtk_window_set_title(GTK_WINDOW(s.window), s.params.title.c_str());
  gtk_window_set_icon_name(GTK_WINDOW(s.window), kApplicationId);
  gtk_window_set_default_size(GTK_WINDOW(s.window), s.placement.width, s.placement.height);
  if (s.placement.x && s.placement.y) gtk_window_move(GTK_WINDOW(s.window), *s.placement.x, *s.placement.y);
  if (s.placement.maximized) gtk_window_maximize(GTK_WINDOW(s.window));
  gtk_widget_set_size_request(s.window, s.params.min_width, s.params.min_height);
  gtk_window_set_resizable(GTK_WINDOW(s.window), s.params.resizable);
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string css_text = "window { background-color: " + s.params.background + "; }";
  gtk_css_provider_load_from_data(css, css_text.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(s.window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  s.context = webkit_web_context_new_ephemeral();
  // One local page and no browsing: WebKit's smallest caches.
  webkit_web_context_set_cache_model(s.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The page's process runs in WebKit's sandbox; it reads nothing but the page's own folder
  // (besides what WebKit itself mounts). Both must be set before the first page process starts.
  webkit_web_context_set_sandbox_enabled(s.context, TRUE);
  {
    gchar* page_folder = g_path_get_dirname(s.params.page_path.c_str());
    webkit_web_context_add_path_to_sandbox(s.context, page_folder, TRUE);
    g_free(page_folder);
  }
  enable_spell_checking(s.context);
  if (automation) {
    webkit_web_context_set_automation_allowed(s.context, TRUE);
    g_signal_connect(s.context, "automation-started", G_CALLBACK(on_automation_started), &s);
  }
  s.content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(s.content, script);
  webkit_user_script_unref(script);
  // A theme the user chose is on the page before its script runs: the page reads its settings
  // over the bridge only after its first frames, which would otherwise follow the desktop (a
  // dark choice on a light desktop opened on a white page). Only the two names reach the page.
  if (saved_theme == "dark" || saved_theme == "light") {
    const std::string mark = saved_theme == "dark" ? "document.documentElement.dataset.savedTheme = 'dark';"
                                             : "document.documentElement.dataset.savedTheme = 'light';";
    WebKitUserScript* theme_script = webkit_user_script_new(mark.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(s.content, theme_script);
    webkit_user_script_unref(theme_script);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(s.content, "quorvel", nullptr);
  g_signal_connect(s.content, "script-message-with-reply-received::quorvel", G_CALLBACK(on_script_message), &s);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, s.params.developer_tools);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, std::getenv("QUORVEL_DEBUG") != nullptr);
  // Without a GPU the page is drawn without accelerated compositing: WebKit paints into shared
  // memory and the window shows it with cairo. With a GPU WebKit's default stays.
  if (s.params.software_gl_only) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // Said when measured or tested, so that a figure names the drawing it was taken with.
    if (automation || std::getenv("QUORVEL_DEBUG"))
      g_printerr("quorvel: software GL only; the page is drawn without accelerated compositing\n");
  }

  s.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", s.context, "user-content-manager",
                                        s.content, "settings", settings, "is-controlled-by-automation",
                                        automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  GdkRGBA background;
  gdk_rgba_parse(&background, s.params.background.c_str());
  webkit_web_view_set_background_color(s.view, &background);
  g_signal_connect(s.view, "decide-policy", G_CALLBACK(on_decide_policy), &s);
  g_signal_connect(s.view, "create", G_CALLBACK(on_create), &s);
  g_signal_connect(s.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &s);
  g_signal_connect(s.view, "load-failed", G_CALLBACK(on_load_failed), &s);
  g_signal_connect(s.view, "context-menu", G_CALLBACK(on_context_menu), &s);
  g_signal_connect(s.view, "load-changed", G_CALLBACK(on_load_changed), &s);
  webkit_web_view_set_zoom_level(s.view, s.placement.zoom);

  s.failure_bar = gtk_info_bar_new_with_buttons("_Reload", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_info_bar_set_message_type(GTK_INFO_BAR(s.failure_bar), GTK_MESSAGE_ERROR);
  s.failure_label = gtk_label_new("");
  gtk_label_set_line_wrap(GTK_LABEL(s.failure_label), TRUE);
  gtk_widget_show(s.failure_label);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(s.failure_bar))), s.failure_label);
  g_signal_connect(s.failure_bar, "response", G_CALLBACK(on_reload_clicked), &s);
  gtk_widget_set_no_show_all(s.failure_bar, TRUE);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(column), s.failure_bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(s.view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(s.window), column);
  g_signal_connect(s.window, "configure-event", G_CALLBACK(on_configure), &s);
  g_signal_connect(s.window, "window-state-event", G_CALLBACK(on_window_state), &s);
  g_signal_connect(s.window, "delete-event", G_CALLBACK(on_delete), &s);
}

GtkWebWindow::~GtkWebWindow() = default;

void GtkWebWindow::register_operations(const QuorvelApi& api) { state_->api = &api; }

namespace {
// How long the page's script engine waits before its optimising compiler takes a function:
// 100 times the engine's own wait. Opening a repository runs the view library's diff a few
// thousand times and then hardly again, and optimising it only to drop it cost about 6 MB and
// 50-100 ms of processor time at every start. Work on a large repository (the whole history, a
// large diff) runs the same functions tens of thousands of times and still reaches the compiler
// early: loading and scrolling 194,000 rows measured the same with and without this.
constexpr const char* kOptimiseLaterOptions[] = {"JSC_thresholdForOptimizeAfterWarmUp",
                                                 "JSC_thresholdForOptimizeAfterLongWarmUp",
                                                 "JSC_thresholdForOptimizeSoon"};
constexpr const char* kOptimiseLaterValue = "100000";
}  // namespace

void GtkWebWindow::show() {
  State& s = *state_;
  gtk_widget_show_all(s.window);
  // WebKit starts the page's process within this first load and hands it our environment, read
  // there by its script engine. The options are taken back at once, on the main thread before
  // any worker starts a program: programs opened from the window (an editor, a terminal) keep
  // their own. A value the user set is left alone. A page's process started later (after a
  // crash) runs with the engine's defaults.
  std::vector<const char*> set_here;
  for (const char* name : kOptimiseLaterOptions)
    if (!std::getenv(name) && setenv(name, kOptimiseLaterValue, 0) == 0) set_here.push_back(name);
  webkit_web_view_load_uri(s.view, s.page_uri.c_str());
  for (const char* name : set_here) g_unsetenv(name);
}

double GtkWebWindow::zoom_page(const std::string& change) {
  State& s = *state_;
  double zoom = webkit_web_view_get_zoom_level(s.view);
  if (change == "in") zoom = next_zoom_level(zoom, +1);
  else if (change == "out") zoom = next_zoom_level(zoom, -1);
  else zoom = 1.0;
  webkit_web_view_set_zoom_level(s.view, zoom);
  s.placement.zoom = zoom;
  schedule_placement_save(&s);
  return zoom;
}

void GtkWebWindow::present() { gtk_window_present(GTK_WINDOW(state_->window)); }

void GtkWebWindow::open_folders(const std::vector<std::string>& folders) {
  if (!folders.empty()) {
    {
      std::lock_guard<std::mutex> lock(state_->folders_mutex);
      state_->requested_folders.insert(state_->requested_folders.end(), folders.begin(), folders.end());
    }
    notify_page_of_folders(state_.get());
  }
  present();
}

std::vector<std::string> GtkWebWindow::take_requested_folders() {
  std::lock_guard<std::mutex> lock(state_->folders_mutex);
  return std::exchange(state_->requested_folders, {});
}

std::optional<std::string> GtkWebWindow::select_folder() {
  GtkWidget* dialog = gtk_file_chooser_dialog_new("Choose a folder", GTK_WINDOW(state_->window),
                                                  GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  std::optional<std::string> folder;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      folder = name;
      g_free(name);
    }
  }
  gtk_widget_destroy(dialog);
  return folder;
}
