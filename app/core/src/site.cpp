#include "larkspan/site.h"

#include "larkspan/content.h"
#include "larkspan/unicode.h"

namespace larkspan {
namespace {

bool is_action(std::string_view action) { return action == "scan" || action == "qr" || action == "palette"; }

}  // namespace

std::string percent_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

std::optional<std::string> site_address(std::string_view text, std::string_view action,
                                        std::string_view base) {
  if (action == "scan") {
    std::optional<std::string> link = normalize_link(text);
    if (!link) return std::nullopt;
    return std::string(base) + "/#scan=" + percent_encode(*link);
  }
  if (action == "qr") {
    const std::string_view trimmed = trim(text);
    if (trimmed.empty() || trimmed.size() > max_qr_bytes) return std::nullopt;
    const std::optional<std::string> link = normalize_link(trimmed);
    return std::string(base) + "/studio#qr=" + percent_encode(link ? *link : trimmed);
  }
  if (action == "palette") {
    std::optional<std::vector<std::string>> colours = parse_colors(text);
    if (!colours || colours->empty()) return std::nullopt;
    // Six hex digits each and hyphens: nothing to encode.
    std::string address = std::string(base) + "/studio#palette=";
    for (std::size_t i = 0; i < colours->size(); ++i) {
      if (i > 0) address += '-';
      address += (*colours)[i];
    }
    return address;
  }
  return std::nullopt;
}

bool open_site_address(BrowserLauncher& browser, std::string_view address, std::string_view base) {
  if (address.size() <= base.size() || !address.starts_with(base) || address[base.size()] != '/') {
    return false;
  }
  return browser.launch(std::string(address));
}

Result<bool> clip_open(const Guarded<History>& history, BrowserLauncher& browser, std::uint64_t id,
                       std::string_view action, const std::function<void()>& hide_main_window,
                       std::string_view base) {
  if (!is_action(action)) return false;
  std::optional<std::string> address = history.with([&](const History& h) -> std::optional<std::string> {
    std::optional<std::string> text = h.text_of(id);
    if (!text) return std::nullopt;
    return site_address(*text, action, base);
  });
  if (!address) return false;
  if (!open_site_address(browser, *address, base)) return Error{std::string(no_browser_sentence)};
  if (hide_main_window) hide_main_window();
  return true;
}

}  // namespace larkspan
