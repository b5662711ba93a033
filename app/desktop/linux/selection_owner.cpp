#include "selection_owner.h"

#include "x11.h"
#include <poll.h>

#include <chrono>
#include <vector>

namespace larkspan::linux_backend {

namespace {

constexpr auto write_wait = std::chrono::seconds(2);

struct StampWait {
  Window window;
  Atom property;
};

Bool is_stamp(Display*, XEvent* event, XPointer arg) {
  auto* wait = reinterpret_cast<StampWait*>(arg);
  return event->type == PropertyNotify && event->xproperty.window == wait->window &&
                 event->xproperty.atom == wait->property
             ? True
             : False;
}

}  // namespace

SelectionOwner::SelectionOwner() {
  Display* d = display_.get();
  if (d == nullptr) return;
  window_ = make_selection_window(d);
  atoms_ = intern_selection_atoms(d);

  int error_base = 0;
  if (XFixesQueryExtension(d, &xfixes_event_base_, &error_base)) {
    has_xfixes_ = true;
    XFixesSelectSelectionInput(d, window_, atoms_.clipboard,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
  }
  XFlush(d);

  if (!wake_.valid()) return;
  thread_ = std::thread([this] { loop(); });
}

SelectionOwner::~SelectionOwner() {
  if (thread_.joinable()) {
    stopping_ = true;
    wake_.wake();
    thread_.join();
  }
  if (display_.get() != nullptr && window_ != 0) XDestroyWindow(display_.get(), window_);
}

void SelectionOwner::set_change_listener(std::function<void()> listener) {
  std::lock_guard lock(listener_mutex_);
  listener_ = std::move(listener);
}

Status SelectionOwner::write(std::string_view text) {
  if (!running()) return Error{"there is no connection to the X server"};
  std::unique_lock lock(mutex_);
  pending_ = std::string(text);
  std::uint64_t ticket = ++writes_requested_;
  wake_.wake();
  if (!answered_.wait_for(lock, write_wait, [&] { return writes_done_ >= ticket; })) {
    return Error{"the X server did not answer in time"};
  }
  if (!last_write_ok_) return Error{"another client kept the clipboard"};
  return {};
}

std::optional<std::string> SelectionOwner::owned_text() {
  std::lock_guard lock(mutex_);
  return text_;
}

void SelectionOwner::loop() {
  Display* d = display_.get();
  pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
  while (!stopping_) {
    while (XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      if (event.type == SelectionRequest) {
        serve(event.xselectionrequest);
      } else if (event.type == SelectionClear && event.xselectionclear.selection == atoms_.clipboard) {
        std::lock_guard lock(mutex_);
        text_.reset();
      } else if (event.type == SelectionClear && event.xselectionclear.selection == XA_PRIMARY) {
        std::lock_guard lock(mutex_);
        primary_text_.reset();
      } else if (has_xfixes_ && event.type == xfixes_event_base_ + XFixesSelectionNotify) {
        ++changes_;
        std::lock_guard lock(listener_mutex_);
        if (listener_) listener_();
      }
    }
    XFlush(d);
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents & POLLIN) {
      wake_.drain();
      bool has_pending;
      bool primary_wanted;
      {
        std::lock_guard lock(mutex_);
        has_pending = pending_.has_value();
        primary_wanted = primary_wanted_;
      }
      if (has_pending) take_ownership();
      if (primary_wanted) take_primary();
    }
  }
}

Time SelectionOwner::server_time() {
  // ICCCM asks for a real server time, not CurrentTime: appending nothing to a property
  // of our own window makes the server stamp a PropertyNotify with its clock.
  Display* d = display_.get();
  XChangeProperty(d, window_, atoms_.stamp_property, XA_STRING, 8, PropModeAppend, nullptr, 0);
  StampWait wait{window_, atoms_.stamp_property};
  XEvent event;
  XIfEvent(d, &event, is_stamp, reinterpret_cast<XPointer>(&wait));
  return event.xproperty.time;
}

void SelectionOwner::take_ownership() {
  Display* d = display_.get();
  std::string text;
  {
    std::lock_guard lock(mutex_);
    text = std::move(*pending_);
    pending_.reset();
  }
  Time now = server_time();
  // Serve the new text from the moment ownership is ours.
  {
    std::lock_guard lock(mutex_);
    text_ = text;
    owned_since_ = now;
  }
  XSetSelectionOwner(d, atoms_.clipboard, window_, now);
  bool ok = XGetSelectionOwner(d, atoms_.clipboard) == window_;
  {
    std::lock_guard lock(mutex_);
    if (!ok) text_.reset();
    last_write_ok_ = ok;
    ++writes_done_;
  }
  answered_.notify_all();
}

Status SelectionOwner::offer_primary() {
  if (!running()) return Error{"there is no connection to the X server"};
  std::unique_lock lock(mutex_);
  if (!text_) return Error{"the program does not own the clipboard"};
  primary_wanted_ = true;
  std::uint64_t ticket = ++primary_requested_;
  wake_.wake();
  if (!answered_.wait_for(lock, write_wait, [&] { return primary_done_ >= ticket; })) {
    return Error{"the X server did not answer in time"};
  }
  if (!primary_text_) return Error{"another client kept PRIMARY"};
  return {};
}

void SelectionOwner::take_primary() {
  Display* d = display_.get();
  std::optional<std::string> text;
  {
    std::lock_guard lock(mutex_);
    primary_wanted_ = false;
    text = text_;
    primary_text_ = text;
  }
  bool primary = false;
  if (text) {
    XSetSelectionOwner(d, XA_PRIMARY, window_, server_time());
    primary = XGetSelectionOwner(d, XA_PRIMARY) == window_;
  }
  {
    std::lock_guard lock(mutex_);
    if (!primary) primary_text_.reset();
    ++primary_done_;
  }
  answered_.notify_all();
}

void SelectionOwner::serve(const XSelectionRequestEvent& request) {
  Display* d = display_.get();
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = d;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  reply.property = None;
  // Clients from before ICCCM 2.0 send no property; the target's name is used instead.
  Atom property = request.property != None ? request.property : request.target;

  std::optional<std::string> text;
  Time since = 0;
  {
    std::lock_guard lock(mutex_);
    if (request.selection == atoms_.clipboard) text = text_;
    if (request.selection == XA_PRIMARY) text = primary_text_;
    since = owned_since_;
  }
  bool ours = text.has_value() && (request.time == CurrentTime || request.time >= since);
  if (ours) {
    if (request.target == atoms_.targets) {
      Atom atoms[] = {atoms_.targets, atoms_.timestamp, atoms_.utf8, atoms_.text_plain, atoms_.text};
      XChangeProperty(d, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(atoms), 5);
      reply.property = property;
    } else if (request.target == atoms_.timestamp) {
      long stamp = static_cast<long>(since);
      XChangeProperty(d, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&stamp), 1);
      reply.property = property;
    } else if (request.target == atoms_.utf8 || request.target == atoms_.text_plain ||
               request.target == atoms_.text) {
      // The program only writes history items (64 KB at most), which always fit in one
      // request, so the incremental transfer is never needed here.
      long max_request = XExtendedMaxRequestSize(d);
      if (max_request == 0) max_request = XMaxRequestSize(d);
      std::size_t limit = static_cast<std::size_t>(max_request) * 4 - 64;
      if (text->size() <= limit) {
        Atom type = request.target == atoms_.text ? atoms_.utf8 : request.target;
        XChangeProperty(d, request.requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text->data()), static_cast<int>(text->size()));
        reply.property = property;
      }
    }
    // MULTIPLE and anything else: refused (property None).
  }
  XSendEvent(d, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  XFlush(d);
}

}  // namespace larkspan::linux_backend
