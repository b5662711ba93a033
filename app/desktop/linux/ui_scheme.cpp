#include "ui_scheme.h"

#include <libsoup/soup.h>

namespace larkspan::linux_backend {

namespace {

void fail(WebKitURISchemeRequest* request, const char* why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  const pages::PageResponse page = pages::serve_page(webkit_uri_scheme_request_get_uri(request));
  if (page.status != 200) return fail(request, "no such page");

  // The bytes live for the whole process: the stream reads them in place.
  GInputStream* stream =
      g_memory_input_stream_new_from_data(page.body.data(), static_cast<gssize>(page.body.size()), nullptr);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(page.body.size()));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, page.content_type);
  // The header set replaces the response's own headers, so the type is among them:
  // without it nosniff refuses the style sheet and the scripts.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : pages::response_headers(page))
    soup_message_headers_append(headers, name, value);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

void register_ui_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, ui_scheme, serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, ui_scheme);
}

}  // namespace larkspan::linux_backend
