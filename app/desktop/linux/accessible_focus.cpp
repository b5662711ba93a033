#include "accessible_focus.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace larkspan::linux_backend {
namespace {

// A GLib reference released at the end of the scope.
template <typename T>
struct Ref {
  T* p = nullptr;
  explicit Ref(T* object) : p(object) {}
  ~Ref() {
    if (p != nullptr) g_object_unref(p);
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  T* get() const { return p; }
  T* release() { return std::exchange(p, nullptr); }
  explicit operator bool() const { return p != nullptr; }
};

// libatspi reports failures through GError; a failed question is simply no answer here.
struct ErrorSlot {
  GError* error = nullptr;
  ~ErrorSlot() {
    if (error != nullptr) g_error_free(error);
  }
  GError** operator&() {
    if (error != nullptr) g_clear_error(&error);
    return &error;
  }
  bool failed() const { return error != nullptr; }
};

std::optional<platform::Rect> take_rect(AtspiRect* rect) {
  if (rect == nullptr) return std::nullopt;
  platform::Rect r{rect->x, rect->y, rect->width, rect->height};
  g_free(rect);
  return r;
}

bool of_process(AtspiAccessible* accessible, pid_t pid) {
  ErrorSlot error;
  const guint found = atspi_accessible_get_process_id(accessible, &error);
  return !error.failed() && static_cast<pid_t>(found) == pid;
}

bool focused_now(AtspiAccessible* accessible) {
  Ref<AtspiStateSet> states(atspi_accessible_get_state_set(accessible));
  return states && atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED);
}

// The first descendant of `root` in the focused state, asked in one call (the
// application walks its own tree); nothing when `root` offers no such search.
AtspiAccessible* focused_below(AtspiAccessible* root) {
  Ref<AtspiCollection> collection(atspi_accessible_get_collection_iface(root));
  if (!collection) return nullptr;
  GArray* wanted = g_array_new(FALSE, FALSE, sizeof(AtspiStateType));
  const AtspiStateType focused = ATSPI_STATE_FOCUSED;
  g_array_append_val(wanted, focused);
  Ref<AtspiStateSet> states(atspi_state_set_new(wanted));
  g_array_free(wanted, TRUE);
  Ref<AtspiMatchRule> rule(
      atspi_match_rule_new(states.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL,
                           nullptr, ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, FALSE));
  ErrorSlot error;
  GArray* found = atspi_collection_get_matches(collection.get(), rule.get(),
                                               ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, &error);
  if (found == nullptr) return nullptr;
  AtspiAccessible* first = nullptr;
  for (guint i = 0; i < found->len; ++i) {
    AtspiAccessible* a = g_array_index(found, AtspiAccessible*, i);
    if (first == nullptr)
      first = a;
    else
      g_object_unref(a);
  }
  g_array_free(found, TRUE);
  return first;
}

// The first focused accessible below `root`, found by walking its showing descendants,
// for applications that offer no search of their own (Qt). Bounded: at most `budget`
// accessibles asked, and no more than 200 children of one (a long list or table is not
// where a text cursor hides).
AtspiAccessible* focused_by_walking(AtspiAccessible* root, int& budget) {
  ErrorSlot error;
  const gint count = atspi_accessible_get_child_count(root, &error);
  if (error.failed()) return nullptr;
  for (gint i = 0; i < std::min(count, 200) && budget > 0; ++i) {
    --budget;
    Ref<AtspiAccessible> child(atspi_accessible_get_child_at_index(root, i, &error));
    if (!child) continue;
    Ref<AtspiStateSet> states(atspi_accessible_get_state_set(child.get()));
    if (!states || !atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING)) continue;
    if (atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED)) return child.release();
    if (AtspiAccessible* found = focused_by_walking(child.get(), budget)) return found;
  }
  return nullptr;
}

// Where the caret of `text` is. A caret at the end of a line may be reported without a
// size: it then stands right of the character before it.
std::optional<platform::Rect> caret_of(AtspiText* text) {
  ErrorSlot error;
  const gint offset = atspi_text_get_caret_offset(text, &error);
  if (error.failed() || offset < 0) return std::nullopt;
  auto at = take_rect(atspi_text_get_character_extents(text, offset, ATSPI_COORD_TYPE_SCREEN, &error));
  if (at && at->height > 0) return at;
  if (offset == 0) return at;
  auto before =
      take_rect(atspi_text_get_character_extents(text, offset - 1, ATSPI_COORD_TYPE_SCREEN, &error));
  if (!before || before->height <= 0)
    before =
        take_rect(atspi_text_get_range_extents(text, offset - 1, offset, ATSPI_COORD_TYPE_SCREEN, &error));
  if (!before || before->height <= 0) return at;
  return platform::Rect{before->x + before->width, before->y, 0, before->height};
}

struct Pending {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  AccessibleFocusAnswer answer;
};

}  // namespace

AccessibleFocus::~AccessibleFocus() {
  if (listener_ != nullptr) g_object_unref(listener_);
  if (focused_ != nullptr) g_object_unref(focused_);
}

std::optional<AccessibleFocusAnswer> AccessibleFocus::ask(pid_t pid, std::chrono::milliseconds limit) {
  GMainContext* main_context = g_main_context_default();
  if (g_main_context_is_owner(main_context)) return answer(pid);

  struct Job {
    AccessibleFocus* self;
    pid_t pid;
    std::shared_ptr<Pending> pending;
  };
  auto pending = std::make_shared<Pending>();
  // An idle source of the default context runs on the thread that runs the main loop;
  // a late answer lands in `pending`, which outlives this call.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_HIGH);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        AccessibleFocusAnswer found = job->self->answer(job->pid);
        std::lock_guard lock(job->pending->mutex);
        job->pending->answer = found;
        job->pending->done = true;
        job->pending->done_cv.notify_all();
        return G_SOURCE_REMOVE;
      },
      new Job{this, pid, pending}, [](gpointer data) { delete static_cast<Job*>(data); });
  g_source_attach(source, main_context);
  g_source_unref(source);

  std::unique_lock lock(pending->mutex);
  if (!pending->done_cv.wait_for(lock, limit, [&] { return pending->done; })) return std::nullopt;
  return pending->answer;
}

void AccessibleFocus::start_watching() {
  if (started_) return;
  started_ = true;
  // Joins the accessibility bus as a client (GTK's own bridge may have already done so
  // for this process's windows); it does not switch accessibility on for other programs.
  atspi_init();
  listener_ = atspi_event_listener_new(&AccessibleFocus::on_focus_event, this, nullptr);
  ErrorSlot error;
  usable_ = atspi_event_listener_register(listener_, "object:state-changed:focused", &error) != FALSE;
}

void AccessibleFocus::on_focus_event(AtspiEvent* event, void* data) {
  auto* self = static_cast<AccessibleFocus*>(data);
  if (event->detail1 != 0 && event->source != nullptr) {
    if (self->focused_ != nullptr) g_object_unref(self->focused_);
    self->focused_ = static_cast<AtspiAccessible*>(g_object_ref(event->source));
  }
  g_boxed_free(ATSPI_TYPE_EVENT, event);
}

AtspiAccessible* AccessibleFocus::focused_of(pid_t pid) {
  // The accessible that last reported the focus, when it is this process's and still
  // has it.
  if (focused_ != nullptr && of_process(focused_, pid) && focused_now(focused_))
    return static_cast<AtspiAccessible*>(g_object_ref(focused_));

  // Otherwise (the focus moved before the watch began, or its event was missed) the
  // application is asked for its focused descendant.
  Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
  if (!desktop) return nullptr;
  ErrorSlot error;
  const gint apps = atspi_accessible_get_child_count(desktop.get(), &error);
  for (gint i = 0; i < apps; ++i) {
    Ref<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.get(), i, &error));
    if (!app || !of_process(app.get(), pid)) continue;
    if (AtspiAccessible* found = focused_below(app.get())) return found;
    // Some applications search only below their windows.
    const gint windows = atspi_accessible_get_child_count(app.get(), &error);
    bool searched = false;
    for (gint w = 0; w < windows; ++w) {
      Ref<AtspiAccessible> window(atspi_accessible_get_child_at_index(app.get(), w, &error));
      if (!window) continue;
      if (Ref<AtspiCollection> collection(atspi_accessible_get_collection_iface(window.get())); collection)
        searched = true;
      if (AtspiAccessible* found = focused_below(window.get())) return found;
    }
    // Others offer no search at all (Qt): their tree is walked instead.
    if (Ref<AtspiCollection> collection(atspi_accessible_get_collection_iface(app.get()));
        !collection && !searched) {
      int budget = 3000;
      if (AtspiAccessible* found = focused_by_walking(app.get(), budget)) return found;
    }
  }
  return nullptr;
}

AccessibleFocusAnswer AccessibleFocus::answer(pid_t pid) {
  start_watching();
  AccessibleFocusAnswer found;
  if (!usable_ || pid <= 0) return found;
  Ref<AtspiAccessible> focused(focused_of(pid));
  if (!focused) return found;
  if (Ref<AtspiText> text(atspi_accessible_get_text_iface(focused.get())); text)
    found.caret = caret_of(text.get());
  if (Ref<AtspiComponent> component(atspi_accessible_get_component_iface(focused.get())); component) {
    ErrorSlot error;
    found.extents = take_rect(atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &error));
  }
  return found;
}

}  // namespace larkspan::linux_backend
