// The shell with a real page: the script interface the page gets before its own scripts,
// commands and their answers, events, and what the page may not do (run inline script,
// leave the program's origin, reach the clipboard).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "shell.h"
#include "larkspan/build_config.h"
#include "x11.h"

namespace lb = larkspan::linux_backend;
using namespace std::chrono_literals;

namespace {

void pump(const std::function<bool()>& until, int rounds = 2000) {
  for (int i = 0; i < rounds && !until(); ++i) {
    while (g_main_context_iteration(nullptr, FALSE)) {}
    std::this_thread::sleep_for(5ms);
  }
}

class Shell : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    shell_ = new lb::GtkShell();
    shell_->set_handlers(larkspan::platform::ShellHandlers{
        .command =
            [](std::string_view name, std::string_view args, std::string_view from,
               const larkspan::platform::ReplyTo& reply) {
              if (name == "fail_cmd") return reply(larkspan::Error{"That went wrong — sorry."});
              nlohmann::ordered_json answer;
              answer["name"] = std::string(name);
              answer["args"] = std::string(args);
              answer["from"] = std::string(from);
              if (name != "later_cmd") return reply(answer);
              // Answered from the main loop after the call has returned, as a command on a
              // thread of its own is.
              shell_->post([reply, answer] { reply(answer); });
            },
        .window_event = {},
        .menu = {},
        .tray_icon = {},
    });
    larkspan::platform::WindowConfig clip;
    clip.label = "clip";
    clip.page = "index.html";
    clip.title = "Larkspan";
    clip.width = 420;
    clip.height = 540;
    clip.background = "#121212";
    ASSERT_TRUE(shell_->create_windows({clip}).ok());
    view_ = static_cast<lb::WebWindow*>(shell_->window("clip"))->web_view();
    pump([] { return !webkit_web_view_is_loading(view_) && webkit_web_view_get_uri(view_) != nullptr; });
  }
  static void TearDownTestSuite() { delete shell_; }

  // Runs an async function body in the page and hands back its result as text.
  static std::string run(const std::string& body) {
    struct Pending {
      std::string result = "(no answer)";
      bool done = false;
    } pending;
    webkit_web_view_call_async_javascript_function(
        view_, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* p = static_cast<Pending*>(data);
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (value != nullptr) {
            char* text = jsc_value_to_string(value);
            p->result = text;
            g_free(text);
            g_object_unref(value);
          } else {
            p->result = std::string("(error) ") + (error != nullptr ? error->message : "");
            g_clear_error(&error);
          }
          p->done = true;
        },
        &pending);
    pump([&] { return pending.done; });
    return pending.result;
  }

  static inline lb::GtkShell* shell_ = nullptr;
  static inline WebKitWebView* view_ = nullptr;
};

}  // namespace

TEST_F(Shell, ThePageGetsTheInterfaceAndCommandsAnswerOrFailWithTheirText) {
  EXPECT_STREQ(webkit_web_view_get_uri(view_), "larkspan://app/index.html");
  EXPECT_EQ(run("return window.__LARKSPAN__.platform;"), "linux");
  EXPECT_EQ(run("return window.__LARKSPAN__.site;"), larkspan::build::site_base);
  EXPECT_EQ(run("return JSON.stringify(await window.__LARKSPAN__.invoke('echo_cmd', {n: 5, s: 'ü'}));"),
            R"({"name":"echo_cmd","args":"{\"n\":5,\"s\":\"ü\"}","from":"clip"})");
  EXPECT_EQ(run("const r = await window.__LARKSPAN__.invoke('no_args'); return r.args;"), "{}");
  EXPECT_EQ(run("return (await window.__LARKSPAN__.invoke('later_cmd', {x: 1})).args;"), R"({"x":1})");
  EXPECT_EQ(run("try { await window.__LARKSPAN__.invoke('fail_cmd', {}); return 'resolved'; }"
                " catch (e) { return typeof e + ': ' + e; }"),
            "string: That went wrong — sorry.");
}

TEST_F(Shell, EventsReachTheListenersOfTheChosenWindow) {
  run("window.__got = []; window.__LARKSPAN__.listen('test:event', (p) => window.__got.push(p)); return 1;");
  shell_->emit("test:event", nlohmann::json{{"reason", "Skipped — a card number"}});
  shell_->emit("test:event", nullptr, "pick");  // another window: not delivered here
  shell_->emit("test:event", nullptr, "");      // an empty label names no window
  shell_->emit("test:event", nullptr, "clip");
  pump([] { return run("return window.__got.length;") == "2"; }, 400);
  EXPECT_EQ(run("return JSON.stringify(window.__got);"), R"([{"reason":"Skipped — a card number"},null])");
}

TEST_F(Shell, InlineScriptOtherOriginsAndTheClipboardAreRefused) {
  // The content-security policy allows scripts from the page's origin only.
  EXPECT_EQ(run("const s = document.createElement('script'); s.textContent = 'window.__inline = 1';"
                " document.head.appendChild(s); return String(window.__inline === 1);"),
            "false");
  EXPECT_EQ(run("return typeof navigator.clipboard;"), "undefined");
  EXPECT_EQ(run("return String(window.open('https://example.com/') === null);"), "true");
  run("location.href = 'https://example.com/'; return 1;");
  pump([] { return false; }, 100);
  EXPECT_STREQ(webkit_web_view_get_uri(view_), "larkspan://app/index.html");
}

TEST_F(Shell, OnlyTheTopFramesInterfaceReachesTheCommands) {
  // A nested frame gets WebKit's message handler too; what it posts is refused, as is a
  // message posted around the page interface.
  const std::string post =
      "try { const r = await HANDLERS.larkspan.postMessage({cmd: 'echo_cmd', args: '{}'}); return 'answered "
      "' + r; }"
      " catch (e) { return 'refused'; }";
  auto with = [&](const std::string& handlers) {
    std::string body = post;
    body.replace(body.find("HANDLERS"), 8, handlers);
    return body;
  };
  // (An empty nested frame: the policy lets no other page in, and no page may be framed.)
  EXPECT_EQ(run("const f = document.createElement('iframe'); document.body.appendChild(f);"
                " const handlers = f.contentWindow.webkit.messageHandlers;" +
                with("handlers")),
            "refused");
  EXPECT_EQ(run(with("window.webkit.messageHandlers")), "refused");
  EXPECT_EQ(run("const r = await window.__LARKSPAN__.invoke('echo_cmd', {}); return r.name;"), "echo_cmd");
  // A <base> element cannot move the page's relative addresses elsewhere.
  EXPECT_EQ(run("const b = document.createElement('base'); b.href = 'https://example.com/';"
                " document.head.appendChild(b); const u = document.baseURI; b.remove(); return u;"),
            "larkspan://app/index.html");
  run("document.querySelectorAll('iframe').forEach((f) => f.remove()); return 1;");
}

TEST_F(Shell, ARightClickOpensNoMenu) {
  // The engine asks its handlers before it shows its own menu; a handled request shows none.
  WebKitContextMenu* menu = webkit_context_menu_new();
  gboolean handled = FALSE;
  g_signal_emit_by_name(view_, "context-menu", menu, nullptr, nullptr, &handled);
  g_object_unref(menu);
  EXPECT_TRUE(handled);
}

TEST_F(Shell, AWindowGivenTheFocusDuringAKeyGrabCountsAsFocused) {
  // Another client holds the keyboard, as the window shortcut's grab does between the
  // press and the release; the window gets the focus meanwhile (no window manager here).
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(XGrabKeyboard(other, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync, CurrentTime),
            GrabSuccess);
  XSync(other, False);
  auto* window = static_cast<lb::WebWindow*>(shell_->window("clip"));
  ::Window xid = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window->gtk_window())));
  auto server_focus = [&] {
    ::Window focus = None;
    int revert_to = 0;
    XGetInputFocus(other, &focus, &revert_to);
    return focus;
  };
  ASSERT_TRUE(window->show().ok());
  ASSERT_TRUE(window->set_focus().ok());
  auto focused = [&] {
    auto answer = window->is_focused();
    return answer.ok() && *answer;
  };
  pump([&] { return server_focus() == xid; });
  ASSERT_EQ(server_focus(), xid);
  EXPECT_TRUE(focused());

  XUngrabKeyboard(other, CurrentTime);
  XSync(other, False);
  ASSERT_TRUE(window->hide().ok());
  pump([&] { return server_focus() != xid; });
  EXPECT_FALSE(focused());
  XCloseDisplay(other);
}

TEST_F(Shell, TimersRunOnceOnTheMainLoopInTurn) {
  std::vector<std::string> ran;
  shell_->post_after(10ms, [&] {
    ran.push_back("first");
    shell_->post_after(0ms, [&] { ran.push_back("second"); });
  });
  pump([&] { return ran.size() >= 2; });
  pump([] { return false; }, 20);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
}
