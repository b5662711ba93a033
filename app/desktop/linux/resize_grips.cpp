#include "resize_grips.h"

#include "window/resize_edges.h"

namespace larkspan::linux_backend {
namespace {

using desktop::ResizeEdge;

bool to_gdk(ResizeEdge edge, GdkWindowEdge& out) {
  switch (edge) {
    case ResizeEdge::Left:
      out = GDK_WINDOW_EDGE_WEST;
      return true;
    case ResizeEdge::Right:
      out = GDK_WINDOW_EDGE_EAST;
      return true;
    case ResizeEdge::Top:
      out = GDK_WINDOW_EDGE_NORTH;
      return true;
    case ResizeEdge::Bottom:
      out = GDK_WINDOW_EDGE_SOUTH;
      return true;
    case ResizeEdge::TopLeft:
      out = GDK_WINDOW_EDGE_NORTH_WEST;
      return true;
    case ResizeEdge::TopRight:
      out = GDK_WINDOW_EDGE_NORTH_EAST;
      return true;
    case ResizeEdge::BottomLeft:
      out = GDK_WINDOW_EDGE_SOUTH_WEST;
      return true;
    case ResizeEdge::BottomRight:
      out = GDK_WINDOW_EDGE_SOUTH_EAST;
      return true;
    case ResizeEdge::None:
      return false;
  }
  return false;
}

// The cursor theme's name for each edge (the CSS cursor names every theme has).
const char* cursor_name(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_WEST:
      return "w-resize";
    case GDK_WINDOW_EDGE_EAST:
      return "e-resize";
    case GDK_WINDOW_EDGE_NORTH:
      return "n-resize";
    case GDK_WINDOW_EDGE_SOUTH:
      return "s-resize";
    case GDK_WINDOW_EDGE_NORTH_WEST:
      return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST:
      return "ne-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST:
      return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST:
      return "se-resize";
  }
  return "default";
}

}  // namespace

ResizeGrips::ResizeGrips(GtkWindow* window, GtkOverlay* overlay) : window_(window) {
  struct Place {
    GtkAlign h, v;
    bool horizontal;  // along the top or bottom edge
  };
  constexpr Place places[] = {{GTK_ALIGN_FILL, GTK_ALIGN_START, true},
                              {GTK_ALIGN_FILL, GTK_ALIGN_END, true},
                              {GTK_ALIGN_START, GTK_ALIGN_FILL, false},
                              {GTK_ALIGN_END, GTK_ALIGN_FILL, false}};
  for (std::size_t i = 0; i < bands_.size(); ++i) {
    // An event box with a window of its own: it takes the pointer over the view and
    // carries its own cursor. It draws nothing: the page shows through.
    GtkWidget* band = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(band), TRUE);
    gtk_widget_set_app_paintable(band, TRUE);
    gtk_widget_set_halign(band, places[i].h);
    gtk_widget_set_valign(band, places[i].v);
    if (places[i].horizontal)
      gtk_widget_set_size_request(band, -1, desktop::resize_band);
    else
      gtk_widget_set_size_request(band, desktop::resize_band, -1);
    gtk_widget_add_events(band, GDK_BUTTON_PRESS_MASK | GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK);
    g_signal_connect(band, "button-press-event", G_CALLBACK(on_press), this);
    g_signal_connect(band, "motion-notify-event", G_CALLBACK(on_motion), this);
    g_signal_connect(band, "enter-notify-event", G_CALLBACK(on_enter), this);
    gtk_overlay_add_overlay(overlay, band);
    gtk_widget_show(band);
    bands_[i] = band;
  }
}

void ResizeGrips::set_shown(bool shown) {
  for (GtkWidget* band : bands_) gtk_widget_set_visible(band, shown);
}

bool ResizeGrips::edge_at(GtkWidget* band, double x, double y, GdkWindowEdge& edge) const {
  int wx = 0, wy = 0;
  if (!gtk_widget_translate_coordinates(band, GTK_WIDGET(window_), static_cast<int>(x), static_cast<int>(y),
                                        &wx, &wy)) {
    return false;
  }
  const int width = gtk_widget_get_allocated_width(GTK_WIDGET(window_));
  const int height = gtk_widget_get_allocated_height(GTK_WIDGET(window_));
  return to_gdk(desktop::resize_edge_at(wx, wy, width, height, desktop::resize_band, desktop::resize_corner),
                edge);
}

gboolean ResizeGrips::on_press(GtkWidget* band, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<ResizeGrips*>(data);
  GdkWindowEdge edge{};
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY ||
      !self->edge_at(band, event->x, event->y, edge)) {
    return FALSE;
  }
  gtk_window_begin_resize_drag(self->window_, edge, static_cast<int>(event->button),
                               static_cast<int>(event->x_root), static_cast<int>(event->y_root), event->time);
  return TRUE;
}

void ResizeGrips::show_cursor(GtkWidget* band, double x, double y) const {
  GdkWindow* own = gtk_widget_get_window(band);
  if (own == nullptr) return;
  GdkWindowEdge edge{};
  const char* name = edge_at(band, x, y, edge) ? cursor_name(edge) : "default";
  GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(own), name);
  gdk_window_set_cursor(own, cursor);
  if (cursor != nullptr) g_object_unref(cursor);
}

gboolean ResizeGrips::on_motion(GtkWidget* band, GdkEventMotion* event, gpointer data) {
  static_cast<ResizeGrips*>(data)->show_cursor(band, event->x, event->y);
  return FALSE;
}

gboolean ResizeGrips::on_enter(GtkWidget* band, GdkEventCrossing* event, gpointer data) {
  static_cast<ResizeGrips*>(data)->show_cursor(band, event->x, event->y);
  return FALSE;
}

}  // namespace larkspan::linux_backend
