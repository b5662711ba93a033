#include "clipboard.h"

#include "larkspan/unicode.h"
#include "selection_atoms.h"
#include "x11.h"
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <climits>

namespace larkspan::linux_backend {

namespace {

using Clock = std::chrono::steady_clock;
// How long one conversion (or one step of an incremental one) may take before this
// tick gives up; the next tick asks again.
constexpr auto answer_limit = std::chrono::milliseconds(500);
// Anything larger is not kept anyway (the capture policy refuses text over 64 KB); this
// only bounds the memory a runaway incremental transfer can take.
constexpr std::size_t transfer_cap = 64u << 20;

}  // namespace

struct X11ClipboardPort::Reader {
  enum class Outcome { Ok, Refused, TimedOut };
  struct Converted {
    Outcome outcome = Outcome::Refused;
    Atom type = None;
    int format = 0;
    std::string bytes;
  };

  OwnDisplay display;
  Window window = 0;
  SelectionAtoms atoms;
  // Where conversions land.
  Atom property = None;

  Reader() {
    Display* d = display.get();
    if (d == nullptr) return;
    window = make_selection_window(d);
    atoms = intern_selection_atoms(d);
    property = atoms.reader_property;
  }
  ~Reader() {
    if (display.get() != nullptr && window != 0) XDestroyWindow(display.get(), window);
  }

  bool ok() const { return display.get() != nullptr && window != 0; }

  struct Match {
    Window window;
    Atom property;
    int type;
  };
  static Bool matches(Display*, XEvent* event, XPointer arg) {
    auto* m = reinterpret_cast<Match*>(arg);
    if (event->type != m->type) return False;
    if (m->type == SelectionNotify) return event->xselection.requestor == m->window ? True : False;
    return event->xproperty.window == m->window && event->xproperty.atom == m->property &&
                   event->xproperty.state == PropertyNewValue
               ? True
               : False;
  }

  bool wait_for(int type, XEvent& event, Clock::time_point deadline) {
    Display* d = display.get();
    Match m{window, property, type};
    for (;;) {
      if (XCheckIfEvent(d, &event, matches, reinterpret_cast<XPointer>(&m))) return true;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      XFlush(d);
      pollfd fd{ConnectionNumber(d), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left.count()) + 1);
    }
  }

  // Reads and deletes our property; false when it cannot be read.
  bool take_property(Atom& type, int& format, std::string& bytes) {
    Display* d = display.get();
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format,
                           &count, &after, &data) != Success) {
      return false;
    }
    std::size_t unit = format == 8 ? 1 : format == 16 ? sizeof(short) : format == 32 ? sizeof(long) : 0;
    if (data != nullptr) {
      bytes.assign(reinterpret_cast<char*>(data), count * unit);
      XFree(data);
    } else {
      bytes.clear();
    }
    return true;
  }

  Converted convert(Atom target) {
    Display* d = display.get();
    Converted result;
    // Events left over from an earlier conversion (late answers, deletions) would only
    // pile up: drop them.
    while (XPending(d) > 0) {
      XEvent stale;
      XNextEvent(d, &stale);
    }
    XDeleteProperty(d, window, property);
    XConvertSelection(d, atoms.clipboard, target, property, window, CurrentTime);
    XEvent event;
    if (!wait_for(SelectionNotify, event, Clock::now() + answer_limit)) {
      result.outcome = Outcome::TimedOut;
      return result;
    }
    if (event.xselection.property == None) return result;  // refused
    if (!take_property(result.type, result.format, result.bytes)) return result;
    if (result.type != atoms.incr) {
      result.outcome = Outcome::Ok;
      return result;
    }
    // Incremental transfer: deleting the property (done above) asks for the next chunk;
    // an empty chunk ends it.
    std::string whole;
    for (;;) {
      if (!wait_for(PropertyNotify, event, Clock::now() + answer_limit)) {
        result.outcome = Outcome::TimedOut;
        return result;
      }
      Atom type = None;
      int format = 0;
      std::string chunk;
      if (!take_property(type, format, chunk)) return Converted{};
      // The notice of the INCR property itself may still be queued: the property is
      // gone by now (no type), and that is not the empty chunk that ends the transfer.
      if (type == None) continue;
      if (chunk.empty()) break;
      whole += chunk;
      result.type = type;
      result.format = format;
      if (whole.size() > transfer_cap) return Converted{};
    }
    result.bytes = std::move(whole);
    result.outcome = Outcome::Ok;
    return result;
  }

  std::vector<Atom> atoms_of(const Converted& c) const {
    std::vector<Atom> atoms;
    if (c.outcome != Outcome::Ok || c.format != 32) return atoms;
    const long* values = reinterpret_cast<const long*>(c.bytes.data());
    for (std::size_t i = 0; i < c.bytes.size() / sizeof(long); ++i) {
      atoms.push_back(static_cast<Atom>(values[i]));
    }
    return atoms;
  }
};

X11ClipboardPort::X11ClipboardPort(SelectionOwner& owner) : owner_(owner) {}
X11ClipboardPort::~X11ClipboardPort() = default;

std::optional<Reading> X11ClipboardPort::read_selection(std::uint32_t counter, bool& owner_changed) {
  owner_changed = false;
  if (!reader_) reader_ = std::make_unique<Reader>();
  if (!reader_->ok()) return std::nullopt;
  Reader& r = *reader_;
  Display* d = r.display.get();
  Reading reading;
  reading.seq = counter;

  Window current = XGetSelectionOwner(d, r.atoms.clipboard);
  if (current == None) return reading;  // nobody offers anything
  if (current == owner_.window()) {
    // Our own write: no need to ask ourselves through the server.
    reading.text = owner_.owned_text();
    if (reading.text) return reading;
  }

  Reader::Converted listed = r.convert(r.atoms.targets);
  if (listed.outcome == Reader::Outcome::TimedOut) return std::nullopt;
  std::vector<Atom> offered = r.atoms_of(listed);
  auto has = [&](Atom a) { return std::find(offered.begin(), offered.end(), a) != offered.end(); };

  Atom target = r.atoms.utf8;  // also the guess when the owner cannot list its targets
  if (!offered.empty()) {
    if (has(r.atoms.utf8))
      target = r.atoms.utf8;
    else if (has(r.atoms.text_plain))
      target = r.atoms.text_plain;
    else if (has(XA_STRING))
      target = XA_STRING;
    else
      return reading;  // an image, files, ...: no text
  }
  Reader::Converted text = r.convert(target);
  if (text.outcome == Reader::Outcome::TimedOut) return std::nullopt;
  if (text.outcome != Reader::Outcome::Ok || text.format != 8) return reading;

  // The watcher cuts the text at its first NUL and repairs any invalid UTF-8.
  reading.text = text.type == XA_STRING ? latin1_to_utf8(text.bytes) : std::move(text.bytes);

  if (has(r.atoms.password_hint)) {
    Reader::Converted hint = r.convert(r.atoms.password_hint);
    if (hint.outcome == Reader::Outcome::TimedOut) return std::nullopt;
    if (hint.outcome == Reader::Outcome::Ok) {
      std::string value = hint.bytes;
      while (!value.empty() && (value.back() == '\0' || value.back() == '\n' || value.back() == ' ')) {
        value.pop_back();
      }
      reading.opt_out = value == "secret";
    }
  }
  // Another owner took over while this one was asked: its answers may mix two states.
  if (XGetSelectionOwner(d, r.atoms.clipboard) != current) {
    owner_changed = true;
    return std::nullopt;
  }
  return reading;
}

void X11ClipboardPort::notify_changes(std::function<void()> changed) {
  // The owner's thread and its connection live as long as the program: once told,
  // notifications stay live until the listener is removed.
  notifying_ = changed && owner_.running() && owner_.has_change_events();
  owner_.set_change_listener(std::move(changed));
}

std::optional<std::uint32_t> X11ClipboardPort::sequence() {
  if (!owner_.has_change_events()) return std::nullopt;
  return owner_.change_count();
}

Reading X11ClipboardPort::read() {
  const bool counted = owner_.has_change_events();
  // A few tries while the owner keeps changing under the reading; then nothing this tick.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::uint32_t counter = owner_.change_count();
    // While the owner has not changed, the last reading still holds: an idle tick asks
    // no other client anything.
    if (counted && last_ && last_->seq == counter) return *last_;
    bool owner_changed = false;
    std::optional<Reading> reading = read_selection(counter, owner_changed);
    if (!reading && !owner_changed) break;  // no answer in time: the next tick asks again
    if (owner_changed || (counted && owner_.change_count() != counter)) continue;
    if (!counted) {
      if (!last_ || last_->text != reading->text || last_->opt_out != reading->opt_out) {
        ++fallback_counter_;
      }
      reading->seq = fallback_counter_;
    }
    last_ = std::move(reading);
    return *last_;
  }
  last_.reset();
  return Reading{std::nullopt, false, counted ? owner_.change_count() : fallback_counter_};
}

Status X11ClipboardPort::write_text(std::string_view text) { return owner_.write(text); }

}  // namespace larkspan::linux_backend
