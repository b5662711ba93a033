#pragma once
// The resize grips of a window without a system frame: thin bands along its four edges,
// laid over the web view, that show the resize cursors and hand a press to the window
// manager's own resize (gtk_window_begin_resize_drag). Near a corner a band resizes
// from that corner (window/resize_edges.h).
#include <gtk/gtk.h>

#include <array>

namespace larkspan::linux_backend {

class ResizeGrips {
 public:
  // Lays the bands over `overlay`'s child; `window` is the toplevel they resize. Both
  // outlive the grips (the bands are the overlay's children).
  ResizeGrips(GtkWindow* window, GtkOverlay* overlay);
  ResizeGrips(const ResizeGrips&) = delete;
  ResizeGrips& operator=(const ResizeGrips&) = delete;

  // Shown in the window's normal state, hidden while it is maximised or full screen.
  void set_shown(bool shown);

 private:
  static gboolean on_press(GtkWidget* band, GdkEventButton* event, gpointer self);
  static gboolean on_motion(GtkWidget* band, GdkEventMotion* event, gpointer self);
  static gboolean on_enter(GtkWidget* band, GdkEventCrossing* event, gpointer self);
  void show_cursor(GtkWidget* band, double x, double y) const;

  // The grip under a point of `band`, as a GDK edge; false when there is none.
  bool edge_at(GtkWidget* band, double x, double y, GdkWindowEdge& edge) const;

  GtkWindow* window_;
  std::array<GtkWidget*, 4> bands_{};
};

}  // namespace larkspan::linux_backend
