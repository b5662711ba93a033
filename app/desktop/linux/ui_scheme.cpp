#include "ui_scheme.h"

#include <libsoup/soup.h>

#include "embedded_files.h"
#include "platform/page_policy.h"

namespace larkspan::linux_backend {

namespace {

const char* content_type_of(std::string_view name) {
  auto ends = [&](std::string_view suffix) {
    return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
  };
  if (ends(".html")) return "text/html";
  if (ends(".js")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".png")) return "image/png";
  if (ends(".json")) return "application/json";
  if (ends(".woff2")) return "font/woff2";
  return "application/octet-stream";
}

void fail(WebKitURISchemeRequest* request, const char* why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  if (!is_ui_address(uri)) return fail(request, "not a page of this program");
  std::string_view path = webkit_uri_scheme_request_get_path(request);
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  const EmbeddedFile* file = find_embedded(ui_files(), path);
  if (file == nullptr) return fail(request, "no such page");

  // The bytes live for the whole process: the stream reads them in place.
  GInputStream* stream = g_memory_input_stream_new_from_data(file->data, static_cast<gssize>(file->size), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(file->size));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, content_type_of(path));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", platform::content_security_policy);
  // The header set replaces the response's own headers, so the type goes in again:
  // without it nosniff refuses the style sheet and the scripts.
  soup_message_headers_append(headers, "Content-Type", content_type_of(path));
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

std::string ui_address(std::string_view page) { return std::string(ui_origin) + "/" + std::string(page); }

bool is_ui_address(std::string_view address) {
  std::string prefix = std::string(ui_origin) + "/";
  return address.substr(0, prefix.size()) == prefix;
}

void register_ui_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, ui_scheme, serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, ui_scheme);
}

}  // namespace larkspan::linux_backend
