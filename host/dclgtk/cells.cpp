// The size of a character cell: the layout's unit, measured from the font
// and the widgets' own heights.
#include <algorithm>
#include <cmath>

#include "host/dcl/layout.h"
#include "host/dclgtk/view.h"

namespace dclgtk {

namespace {

// The height GTK wants for a widget, which is then destroyed.
int natural_height(GtkWidget* widget) {
  g_object_ref_sink(widget);
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_height(widget, &minimum, &natural);
  gtk_widget_destroy(widget);
  g_object_unref(widget);
  return minimum;
}

}  // namespace

Cell measure_cell(GtkWidget* window) {
  PangoContext* context = gtk_widget_get_pango_context(window);
  PangoFontMetrics* metrics = pango_context_get_metrics(context, pango_context_get_font_description(context), nullptr);
  double width = std::max(pango_font_metrics_get_approximate_char_width(metrics),
                          pango_font_metrics_get_approximate_digit_width(metrics)) /
                 static_cast<double>(PANGO_SCALE);
  double line = (pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics)) /
                static_cast<double>(PANGO_SCALE);
  pango_font_metrics_unref(metrics);
  // A label's characters are counted as the layout's columns; a little
  // over the average width keeps wide letters inside their box.
  Cell cell;
  cell.width = std::ceil(width * 1.1);
  double field = std::max(natural_height(gtk_button_new_with_label("Xg")), natural_height(gtk_entry_new()));
  cell.height = std::ceil(std::max({line * 1.25, field / dcl::cells::kButtonHeight,
                                    static_cast<double>(natural_height(gtk_check_button_new_with_label("Xg")))}));
  return cell;
}

}  // namespace dclgtk
