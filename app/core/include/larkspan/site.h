#pragma once
// The site tools: an item handed to one of three pages of the maker's web site (a site
// scan for a link, a QR-code page, a colour-palette page). Only an id and an action word
// come from the window; the address is built here from the item's text and opened in the
// default browser, so the text never passes through the window.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "larkspan/build_config.h"
#include "larkspan/guarded.h"
#include "larkspan/result.h"
#include "larkspan/services.h"
#include "larkspan/store.h"

namespace larkspan {

// The most a QR payload's trimmed source text may hold, in UTF-8 bytes.
inline constexpr std::size_t max_qr_bytes = 900;

// RFC 3986 percent-encoding of the UTF-8 bytes: letters, digits and "-._~" stay, every
// other byte becomes "%XX" (uppercase hex); a space is "%20", never "+".
std::string percent_encode(std::string_view text);

// The tool's address for a text, or nothing when the text does not suit the action or
// the action is not one of "scan", "qr", "palette" (exact, lower case).
std::optional<std::string> site_address(std::string_view text, std::string_view action,
                                        std::string_view base = build::site_base);

// Opens an address on the site in the default browser. Anything that does not begin
// with the site base address followed by "/" is refused without opening anything, so no
// other address can be opened this way. True if the browser process was started.
bool open_site_address(BrowserLauncher& browser, std::string_view address,
                       std::string_view base = build::site_base);

// What the window's message line says when the address was fine but no browser could be
// started for it.
inline constexpr std::string_view no_browser_sentence =
    "Couldn\u2019t open a web browser for that \u2014 check that one is installed and set as the default.";

// clip_open: the item's text is looked up and its address built under the history lock;
// the browser is started after the lock is released, and the main window is hidden
// (`hide_main_window`) when it was. False for an unknown action or id, or a text that
// does not suit the action; the error `no_browser_sentence` when no browser started (the
// window stays, so that the user reads why).
Result<bool> clip_open(const Guarded<History>& history, BrowserLauncher& browser, std::uint64_t id,
                       std::string_view action, const std::function<void()>& hide_main_window,
                       std::string_view base = build::site_base);

}  // namespace larkspan
