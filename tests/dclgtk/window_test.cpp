// The GTK window of a dialog, on a display (tests/dclgtk/on-xvfb.sh gives
// one): the program's changes reach the widgets, the user's changes to
// the widgets come back as actions with their reasons, and the keys that
// act on the whole dialog.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/dcl/dialog.h"
#include "host/dclgtk/view.h"

namespace {

using dclgtk::UserAction;
using dclgtk::View;

constexpr const char* kForm = R"(
form : dialog {
  label = "Form";
  : edit_box { key = "name"; label = "&Name:"; edit_width = 12; edit_limit = 5; }
  : edit_box { key = "note"; label = "N&ote:"; allow_accept = true; }
  : toggle { key = "on"; label = "On"; }
  : radio_row { key = "units";
    : radio_button { key = "mm"; label = "mm"; value = "1"; }
    : radio_button { key = "in"; label = "in"; }
  }
  : list_box { key = "items"; list = "a\nb\nc"; multiple_select = true; }
  : popup_list { key = "scale"; list = "1:1\n1:2\n1:5"; }
  : slider { key = "size"; min_value = 10; max_value = 90; }
  : text { key = "msg"; label = "hello"; }
  : image { key = "pic"; width = 10; height = 4; color = 2; }
  : button { key = "go"; label = "&Go"; }
  ok_cancel;
}
)";

class WindowTest : public ::testing::Test {
 protected:
  WindowTest() : lib_(dcl::Library::parse(kForm, "form.dcl")), dialog_(lib_, "form") {
    view_ = std::make_unique<View>(dialog_, nullptr, -1, -1);
    view_->show();
    settle();
  }

  int tile(const char* key) { return dialog_.find(key); }
  GtkWidget* widget(const char* key) { return view_->view_of(tile(key)).main; }
  // The events GTK has waiting, taken; the actions they made, in order.
  std::vector<UserAction> actions() {
    std::vector<UserAction> out;
    while (auto a = view_->pending_action()) out.push_back(*a);
    return out;
  }
  void settle() { actions(); }
  // The program changes a tile; the window shows it as the driver asks.
  void change(const char* key, const std::function<bool(dcl::Dialog&)>& f) {
    ASSERT_TRUE(f(dialog_)) << key;
    view_->update(tile(key));
  }

  dcl::Library lib_;
  dcl::Dialog dialog_;
  std::unique_ptr<View> view_;
};

std::string entry_text(GtkWidget* w) { return gtk_entry_get_text(GTK_ENTRY(w)); }
bool active(GtkWidget* w) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)); }

std::vector<std::string> rows(GtkWidget* tree) {
  std::vector<std::string> out;
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(tree));
  GtkTreeIter it;
  for (bool ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
    gchar* text = nullptr;
    gtk_tree_model_get(model, &it, 0, &text, -1);
    out.emplace_back(text);
    g_free(text);
  }
  return out;
}

void expect_action(const UserAction& a, UserAction::Kind kind, int tile, const std::string& value, int reason) {
  EXPECT_EQ(a.kind, kind);
  EXPECT_EQ(a.tile, tile);
  EXPECT_EQ(a.value, value);
  EXPECT_EQ(a.reason, reason);
}

GdkEventKey key_event(GtkWidget* window, guint keyval) {
  GdkEventKey e{};
  e.type = GDK_KEY_PRESS;
  e.window = gtk_widget_get_window(window);
  e.keyval = keyval;
  return e;
}

TEST_F(WindowTest, TheProgramsChangesShowInTheWidgets) {
  change("name", [](dcl::Dialog& d) { return d.set_tile("name", "abcdefgh"); });
  EXPECT_EQ(entry_text(widget("name")), "abcde");  // edit_limit
  change("on", [](dcl::Dialog& d) { return d.set_tile("on", "1"); });
  EXPECT_TRUE(active(widget("on")));
  change("units", [](dcl::Dialog& d) { return d.set_tile("units", "in"); });
  EXPECT_TRUE(active(widget("in")));
  EXPECT_FALSE(active(widget("mm")));
  change("mm", [](dcl::Dialog& d) { return d.set_tile("mm", "1"); });
  EXPECT_TRUE(active(widget("mm")));
  EXPECT_FALSE(active(widget("in")));
  change("units", [](dcl::Dialog& d) { return d.set_tile("units", ""); });
  EXPECT_FALSE(active(widget("in")));
  EXPECT_FALSE(active(widget("mm")));
  change("items", [](dcl::Dialog& d) {
    return d.start_list("items", 3, 0) && d.add_list("x") && d.add_list("y") && d.end_list() && d.set_tile("items", "1");
  });
  EXPECT_EQ(rows(widget("items")), (std::vector<std::string>{"x", "y"}));
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(widget("items")));
  EXPECT_EQ(gtk_tree_selection_count_selected_rows(selection), 1);
  change("scale", [](dcl::Dialog& d) { return d.set_tile("scale", "2"); });
  EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(widget("scale"))), 2);
  change("size", [](dcl::Dialog& d) { return d.set_tile("size", "40"); });
  EXPECT_EQ(gtk_range_get_value(GTK_RANGE(widget("size"))), 40);
  change("msg", [](dcl::Dialog& d) { return d.set_tile("msg", "bye"); });
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(widget("msg"))), "bye");
  change("go", [](dcl::Dialog& d) { return d.mode_tile("go", 1); });
  EXPECT_FALSE(gtk_widget_get_sensitive(widget("go")));
  change("go", [](dcl::Dialog& d) { return d.mode_tile("go", 0); });
  EXPECT_TRUE(gtk_widget_get_sensitive(widget("go")));
  change("note", [](dcl::Dialog& d) { return d.mode_tile("note", 2); });
  EXPECT_TRUE(gtk_widget_has_focus(widget("note")));
  // None of it counts as the user's.
  EXPECT_TRUE(actions().empty());
}

// The image shows its background colour, then what the program fills in,
// scaled from the pixels the program draws in.
TEST_F(WindowTest, AnImageShowsWhatTheProgramDraws) {
  GtkWidget* pic = widget("pic");
  auto pixel = [&](double fx, double fy) {
    int w = gtk_widget_get_allocated_width(pic), h = gtk_widget_get_allocated_height(pic);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(pic, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    auto* data = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface));
    int stride = cairo_image_surface_get_stride(surface) / 4;
    std::uint32_t p = data[static_cast<int>(fy * (h - 1)) * stride + static_cast<int>(fx * (w - 1))] & 0xFFFFFF;
    cairo_surface_destroy(surface);
    return p;
  };
  EXPECT_EQ(pixel(0.5, 0.5), 0xFFFF00u);  // color = 2: yellow
  auto [w, h] = *dialog_.dimensions("pic");
  change("pic", [&](dcl::Dialog& d) { return d.start_image("pic") && d.fill_image(0, 0, w / 2, h, 5) && d.end_image(); });
  EXPECT_EQ(pixel(0.25, 0.5), 0x0000FFu);  // blue on the left half
  EXPECT_EQ(pixel(0.75, 0.5), 0xFFFF00u);
}

TEST_F(WindowTest, TheUsersChangesComeBackWithTheirReasons) {
  struct Case {
    const char* key;
    std::function<void(GtkWidget*)> act;
    std::string value;
    int reason;
  };
  const Case cases[] = {
      {"on", [](GtkWidget* w) { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), TRUE); }, "1", 1},
      {"in", [](GtkWidget* w) { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), TRUE); }, "1", 1},
      {"scale", [](GtkWidget* w) { gtk_combo_box_set_active(GTK_COMBO_BOX(w), 1); }, "1", 1},
      {"size", [](GtkWidget* w) { gtk_range_set_value(GTK_RANGE(w), 55); }, "55", 1},
      {"items", [](GtkWidget* w) {
         GtkTreeSelection* s = gtk_tree_view_get_selection(GTK_TREE_VIEW(w));
         GtkTreePath* p = gtk_tree_path_new_from_indices(2, -1);
         gtk_tree_selection_select_path(s, p);
         gtk_tree_path_free(p);
       }, "2", 1},
  };
  for (const Case& c : cases) {
    c.act(widget(c.key));
    std::vector<UserAction> got = actions();
    ASSERT_EQ(got.size(), 1u) << c.key;
    expect_action(got[0], UserAction::Kind::Value, tile(c.key), c.value, c.reason);
  }
  // The radio button left is not reported; a button's press is.
  gtk_button_clicked(GTK_BUTTON(widget("go")));
  std::vector<UserAction> got = actions();
  ASSERT_EQ(got.size(), 1u);
  expect_action(got[0], UserAction::Kind::Press, tile("go"), "", 1);
}

// Text typed and not committed is reported as left (reason 2) before the
// action that follows it, once.
TEST_F(WindowTest, TypedTextIsReportedBeforeTheNextAction) {
  gtk_entry_set_text(GTK_ENTRY(widget("name")), "wall");
  gtk_button_clicked(GTK_BUTTON(widget("go")));
  std::vector<UserAction> got = actions();
  ASSERT_EQ(got.size(), 2u);
  expect_action(got[0], UserAction::Kind::Value, tile("name"), "wall", 2);
  expect_action(got[1], UserAction::Kind::Press, tile("go"), "", 1);
  gtk_button_clicked(GTK_BUTTON(widget("go")));
  EXPECT_EQ(actions().size(), 1u);
}

// Enter commits an edit box (reason 1) and presses the default button only
// where the box allows it; on a button it presses that button; Esc cancels.
TEST_F(WindowTest, EnterAndEsc) {
  struct Case {
    const char* focus;
    guint key;
    std::vector<UserAction::Kind> kinds;
  };
  const Case cases[] = {
      {"name", GDK_KEY_Return, {UserAction::Kind::Value}},
      {"note", GDK_KEY_Return, {UserAction::Kind::Value, UserAction::Kind::Accept}},
      {"on", GDK_KEY_KP_Enter, {UserAction::Kind::Accept}},
      {"go", GDK_KEY_Return, {}},  // GTK presses the button itself
      {"name", GDK_KEY_Escape, {UserAction::Kind::Cancel}},
  };
  for (const Case& c : cases) {
    gtk_widget_grab_focus(widget(c.focus));
    settle();
    GtkWidget* window = gtk_widget_get_toplevel(widget(c.focus));
    GdkEventKey e = key_event(window, c.key);
    bool taken = view_->key_pressed(&e);
    std::vector<UserAction> got = actions();
    EXPECT_EQ(taken, !c.kinds.empty()) << c.focus;
    ASSERT_EQ(got.size(), c.kinds.size()) << c.focus;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].kind, c.kinds[i]) << c.focus << " " << i;
    if (!got.empty() && got[0].kind == UserAction::Kind::Value) {
      EXPECT_EQ(got[0].reason, 1);
    }
  }
}

// A slider's knob moved while the mouse holds it reports reason 3, and
// where it is let go reason 1.
TEST_F(WindowTest, ASliderDraggedThenLetGo) {
  GtkWidget* slider = widget("size");
  GdkEventButton press{};
  press.type = GDK_BUTTON_PRESS;
  press.window = gtk_widget_get_window(slider);
  press.button = 1;
  gboolean handled = FALSE;
  g_signal_emit_by_name(slider, "button-press-event", &press, &handled);
  gtk_range_set_value(GTK_RANGE(slider), 30);
  gtk_range_set_value(GTK_RANGE(slider), 35);
  GdkEventButton release = press;
  release.type = GDK_BUTTON_RELEASE;
  g_signal_emit_by_name(slider, "button-release-event", &release, &handled);
  std::vector<UserAction> got = actions();
  ASSERT_EQ(got.size(), 3u);
  expect_action(got[0], UserAction::Kind::Value, tile("size"), "30", 3);
  expect_action(got[1], UserAction::Kind::Value, tile("size"), "35", 3);
  expect_action(got[2], UserAction::Kind::Value, tile("size"), "35", 1);
}

// The user's change the host refused: the widget shows the dialog again.
TEST_F(WindowTest, ARefusedChangeIsUndone) {
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("on")), TRUE);
  ASSERT_EQ(actions().size(), 1u);
  view_->update(tile("on"), true);
  EXPECT_FALSE(active(widget("on")));
  EXPECT_TRUE(actions().empty());
}

// A dialog the program places is where it asked, and says so when it ends.
TEST(WindowPlace, ADialogStandsWhereTheProgramPutsIt) {
  dcl::Library lib = dcl::Library::parse(kForm, "form.dcl");
  dcl::Dialog dialog(lib, "form");
  View view(dialog, nullptr, 120, 90);
  view.show();
  while (view.pending_action()) {
  }
  EXPECT_EQ(view.position(), std::make_pair(120, 90));
}

}  // namespace

int main(int argc, char** argv) {
  if (!dclgtk::available()) {
    std::puts("SKIP: no display for GTK (run under tests/dclgtk/on-xvfb.sh)");
    return 77;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
