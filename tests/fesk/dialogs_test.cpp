// fesk's dialogs without the module: the host functions over a DCL file,
// run by a driver that plays the user from a list of actions and records
// what the host tells it; the callbacks record their packets.  Then the
// script driver's lines and the dialog picture.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/dialogs/picture.h"
#include "host/dialogs/script.h"
#include "host/dialogs/session.h"
#include "zizezo/ads.h"

namespace {

using fesk::dialogs::UserAction;

const char* const kDialogs = R"(
form : dialog {
  label = "Form";
  : edit_box { key = "name"; label = "Name:"; edit_width = 10; edit_limit = 5; }
  : list_box { key = "items"; list = "a\nb\nc"; allow_accept = true; }
  : list_box { key = "others"; list = "a\nb"; }
  : toggle { key = "flag"; label = "Flag"; }
  : slider { key = "size"; min_value = 0; max_value = 10; }
  : text { key = "note"; label = "note"; }
  : button { key = "go"; label = "Go"; }
  : button { key = "plain"; label = "Plain"; }
  : image_button { key = "pic"; width = 4; height = 2; }
  ok_cancel;
}
small : dialog { : text { label = "bare"; } }
huge : dialog { : image { key = "i"; width = 100000; height = 100000; } }
)";

// Plays the user: hands out the actions given, then Stop; records what
// the host told it.
class PlayedUser : public fesk::dialogs::Driver {
 public:
  std::deque<UserAction> actions;
  std::vector<std::string> events;  // "shown NAME", "changed KEY", "refused REASON", "closed NAME STATUS"
  std::function<void(const fesk::dialogs::DialogView&)> on_shown;

  void shown(const fesk::dialogs::DialogView& v) override {
    events.push_back("shown " + v.dialog.name() + " " + std::to_string(v.depth));
    if (on_shown) on_shown(v);
  }
  UserAction next_action(const fesk::dialogs::DialogView&) override {
    if (actions.empty()) return {};
    UserAction a = actions.front();
    actions.pop_front();
    return a;
  }
  void changed(const fesk::dialogs::DialogView& v, int tile) override {
    events.push_back("changed " + v.dialog.tile(tile).key);
  }
  void refused(const fesk::dialogs::DialogView&, const UserAction&, const std::string& reason) override {
    events.push_back("refused " + reason);
  }
  void closed(const fesk::dialogs::DialogView& v, int status) override {
    events.push_back("closed " + v.dialog.name() + " " + std::to_string(status));
  }
};

UserAction set(std::string key, std::string value) {
  UserAction a;
  a.kind = UserAction::Set;
  a.key = std::move(key);
  a.value = std::move(value);
  return a;
}
UserAction press(std::string key, int x = 0, int y = 0) {
  UserAction a;
  a.kind = UserAction::Press;
  a.key = std::move(key);
  a.x = x;
  a.y = y;
  return a;
}
UserAction simple(UserAction::Kind kind) {
  UserAction a;
  a.kind = kind;
  return a;
}

// What a callback saw.
struct Seen {
  std::string callback, key, value, data;
  int reason, x, y;
};
std::vector<Seen> seen;
// What a callback does after recording its packet.
std::function<void(ads_callback_packet*)> then;

std::string key_of(ads_htile tile) {
  char key[64];
  return ads_get_attr_string(tile, "key", key, sizeof key) == RTNORM ? key : "?";
}
void record(const char* which, ads_callback_packet* p) {
  seen.push_back({which, key_of(p->tile), p->value ? p->value : "(null)", p->client_data ? p->client_data : "(null)",
                  p->reason, p->x, p->y});
  if (then) then(p);
}
void default_callback(ads_callback_packet* p) { record("default", p); }
void tile_callback(ads_callback_packet* p) { record("tile", p); }

class DialogHost : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/fesk-dialogs-XXXXXX";
    dir_ = mkdtemp(tmpl);
    file_ = dir_ + "/forms.dcl";
    std::ofstream(file_) << kDialogs;
    auto driver = std::make_unique<PlayedUser>();
    user_ = driver.get();
    fesk::dialogs::use_driver(std::move(driver));
    ASSERT_EQ(ads_load_dialog(file_.c_str(), &id_), RTNORM);
    seen.clear();
    then = nullptr;
  }
  void TearDown() override {
    ads_term_dialog();
    ads_unload_dialog(id_);
    fesk::dialogs::use_driver(nullptr);
    fesk::dialogs::clear_run_failed();
    then = nullptr;
    std::filesystem::remove_all(dir_);
  }

  ads_hdlg open(const char* name = "form", int x = -1, int y = -1) {
    ads_hdlg h = 0;
    EXPECT_EQ(ads_new_positioned_dialog(name, id_, default_callback, x, y, &h), RTNORM);
    return h;
  }
  // Runs the dialog with the actions; its status.
  int run(ads_hdlg h, std::vector<UserAction> actions) {
    user_->actions.insert(user_->actions.end(), actions.begin(), actions.end());
    int status = 99;
    EXPECT_EQ(ads_start_dialog(h, &status), RTNORM);
    return status;
  }
  std::string tile(ads_hdlg h, const char* key) {
    char value[256];
    return ads_get_tile(h, key, value, sizeof value) == RTNORM ? value : "(none)";
  }

  std::string dir_, file_;
  int id_ = -1;
  PlayedUser* user_ = nullptr;
};

TEST_F(DialogHost, UsersChangesSetTheValueAndCallWithTheirReason) {
  ads_hdlg h = open();
  ASSERT_EQ(ads_action_tile(h, "name", tile_callback), RTNORM);
  ads_client_data_tile(h, "items", "chosen");
  int status = run(h, {set("name", "abcdefgh"), set("items", "1"), set("flag", "1"), set("size", "7"),
                       press("pic", 3, 4), simple(UserAction::Accept)});
  EXPECT_EQ(status, 1);
  ASSERT_EQ(seen.size(), 5u);
  struct Want {
    const char *callback, *key, *value, *data;
    int reason, x, y;
  } want[] = {
      {"tile", "name", "abcde", "", 2, 0, 0},  // an edit box left, cut to its edit_limit
      {"default", "items", "1", "chosen", 1, 0, 0},
      {"default", "flag", "1", "", 1, 0, 0},
      {"default", "size", "7", "", 1, 0, 0},
      {"default", "pic", "", "", 1, 3, 4},
  };
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].callback, want[i].callback);
    EXPECT_EQ(seen[i].key, want[i].key);
    EXPECT_EQ(seen[i].value, want[i].value);
    EXPECT_EQ(seen[i].data, want[i].data);
    EXPECT_EQ(seen[i].reason, want[i].reason);
    EXPECT_EQ(seen[i].x, want[i].x);
    EXPECT_EQ(seen[i].y, want[i].y);
  }
  EXPECT_EQ(user_->events.front(), "shown form 0");
  EXPECT_EQ(user_->events.back(), "closed form 1");
  EXPECT_FALSE(fesk::dialogs::run_failed());
}

TEST_F(DialogHost, EndingButtonsWithoutAnActionEndTheDialog) {
  struct Case {
    UserAction action;
    bool own_action;
    int status;
  } cases[] = {
      {simple(UserAction::Accept), false, 1}, {simple(UserAction::Cancel), false, 0},
      {press("accept"), false, 1},            {press("cancel"), false, 0},
  };
  for (const Case& c : cases) {
    ads_hdlg h = open();
    seen.clear();
    EXPECT_EQ(run(h, {c.action}), c.status);
    EXPECT_TRUE(seen.empty());
  }
  // With an action of its own the button calls it, and the dialog goes on.
  ads_hdlg h = open();
  ads_action_tile(h, "accept", tile_callback);
  seen.clear();
  then = [](ads_callback_packet* p) {
    int x, y;
    ads_done_positioned_dialog(p->dialog, 5, &x, &y);
  };
  EXPECT_EQ(run(h, {simple(UserAction::Accept)}), 5);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].key, "accept");
}

TEST_F(DialogHost, ADoubleClickAcceptsWhereTheTileAllowsIt) {
  struct Case {
    const char* key;
    const char* value;
    int reason;
    int status;  // 1 accepted; 0 went on to the cancel that follows
  } cases[] = {
      {"items", "1", 4, 1},  // allow_accept: its callback, then OK
      {"items", "1", 1, 0},
      {"others", "1", 4, 0},  // no allow_accept
  };
  for (const Case& c : cases) {
    ads_hdlg h = open();
    seen.clear();
    UserAction a = set(c.key, c.value);
    a.reason = c.reason;
    EXPECT_EQ(run(h, {a, simple(UserAction::Cancel)}), c.status) << c.key << " " << c.reason;
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].reason, c.reason);
    user_->actions.clear();
  }
  // A callback that ends the dialog itself wins.
  ads_hdlg h = open();
  then = [](ads_callback_packet* p) {
    int x, y;
    ads_done_positioned_dialog(p->dialog, 6, &x, &y);
  };
  UserAction a = set("items", "2");
  a.reason = 4;
  EXPECT_EQ(run(h, {a}), 6);
}

TEST_F(DialogHost, DoneFromACallbackAnswersThePosition) {
  struct Case {
    int x, y, want_x, want_y;
  } cases[] = {{10, 20, 10, 20}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    ads_hdlg h = open("form", c.x, c.y);
    int x = -5, y = -5, code = 0;
    then = [&](ads_callback_packet* p) { code = ads_done_positioned_dialog(p->dialog, 3, &x, &y); };
    EXPECT_EQ(run(h, {press("go")}), 3);
    EXPECT_EQ(code, RTNORM);
    EXPECT_EQ(x, c.want_x);
    EXPECT_EQ(y, c.want_y);
  }
  // Where the host puts a dialog given no place: inside the screen, the same each time.
  int first[2], second[2];
  for (int* where : {first, second}) {
    ads_hdlg h = open();
    then = [&](ads_callback_packet* p) { ads_done_positioned_dialog(p->dialog, 1, &where[0], &where[1]); };
    run(h, {press("go")});
  }
  EXPECT_GT(first[0], 0);
  EXPECT_GT(first[1], 0);
  EXPECT_EQ(first[0], second[0]);
  EXPECT_EQ(first[1], second[1]);
  // A dialog ended before it runs goes away: starting it fails.
  ads_hdlg h = open();
  int x, y, status = 9;
  EXPECT_EQ(ads_done_positioned_dialog(h, 2, &x, &y), RTNORM);
  EXPECT_EQ(ads_start_dialog(h, &status), RTERROR);
  EXPECT_EQ(ads_get_tile(h, "name", nullptr, 0), RTERROR);
}

TEST_F(DialogHost, NestedDialogsRunInsideTheCallbackAndTermEndsThemAll) {
  ads_hdlg outer = open();
  int inner_status = 99;
  // "go" opens a second dialog from the callback; "plain", pressed in it,
  // terminates both.
  then = [&](ads_callback_packet* p) {
    if (key_of(p->tile) == "plain") {
      ads_term_dialog();
      return;
    }
    ads_hdlg inner = 0;
    ads_new_positioned_dialog("form", id_, default_callback, -1, -1, &inner);
    ads_start_dialog(inner, &inner_status);
  };
  EXPECT_EQ(run(outer, {press("go"), press("plain"), press("go")}), -1);
  EXPECT_EQ(inner_status, -1);
  // The outer dialog's last action is never asked for.
  EXPECT_EQ(user_->actions.size(), 1u);
  std::vector<std::string> want{"shown form 0", "shown form 1", "closed form -1", "closed form -1"};
  EXPECT_EQ(user_->events, want);
  user_->actions.clear();
}

TEST_F(DialogHost, ChangesTheProgramMakesReachTheDriver) {
  ads_hdlg h = open();
  ads_set_tile(h, "note", "before");  // not running yet: nothing to tell
  then = [&](ads_callback_packet* p) {
    ads_set_tile(p->dialog, "note", "during");
    ads_mode_tile(p->dialog, "plain", 1);
    ads_start_list(p->dialog, "items", 2, 0);
    ads_add_list("d");
    ads_end_list();
    EXPECT_EQ(ads_set_tile(p->dialog, "flag", "2"), RTERROR);  // refused: no change
    EXPECT_STREQ(p->value, "1");  // the packet's copy, whatever the callback changed
  };
  run(h, {set("flag", "1"), simple(UserAction::Cancel)});
  std::vector<std::string> want{"shown form 0", "changed note", "changed plain", "changed items", "closed form 0"};
  EXPECT_EQ(user_->events, want);
}

TEST_F(DialogHost, ActionsTheDialogCannotTakeAreRefused) {
  ads_hdlg h = open();
  ads_mode_tile(h, "plain", 1);
  UserAction drag = set("flag", "1"), twice = set("size", "1");
  drag.reason = 3;
  twice.reason = 4;
  run(h, {set("nothing", "1"), press("plain"), set("flag", "2"), set("items", "7"), press("flag"), set("go", "1"),
          set("note", "x"), drag, twice, simple(UserAction::Cancel)});
  std::vector<std::string> want{"shown form 0",
                                "refused dialog form has no tile 'nothing'",
                                "refused tile 'plain' is disabled",
                                "refused tile 'flag' takes no value '2'",
                                "refused tile 'items' takes no value '7'",
                                "refused tile 'flag' is a toggle, not a button",
                                "refused tile 'go' is a button, which the user gives no value",
                                "refused tile 'note' is a text, which the user gives no value",
                                "refused tile 'flag' is a toggle, not a slider to drag",
                                "refused tile 'size' is a slider, not a list box to double-click",
                                "closed form 0"};
  EXPECT_EQ(user_->events, want);
  EXPECT_TRUE(seen.empty());
  ads_hdlg bare = open("small");
  run(bare, {simple(UserAction::Accept), simple(UserAction::Cancel)});
  EXPECT_EQ(user_->events[user_->events.size() - 3], "refused dialog small has no default button");
  EXPECT_EQ(user_->events[user_->events.size() - 2], "refused dialog small has no cancel button");
}

TEST_F(DialogHost, ADriverThatStopsTerminatesTheDialogsAndFailsTheRun) {
  ads_hdlg idle = open();
  ads_hdlg h = open();
  testing::internal::CaptureStderr();
  EXPECT_EQ(run(h, {set("flag", "1")}), -1);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fesk::dialogs::run_failed());
  // The dialog made and not run went with it.
  int status;
  EXPECT_EQ(ads_start_dialog(idle, &status), RTERROR);
}

TEST_F(DialogHost, HandlesAnswersAndLimits) {
  ads_hdlg h = open();
  EXPECT_NE(h, 0u);
  EXPECT_EQ(h & 1, 0u);
  ads_htile tile = 0;
  then = [&](ads_callback_packet* p) { tile = p->tile; };
  run(h, {press("go"), simple(UserAction::Cancel)});
  EXPECT_NE(tile, 0u);
  EXPECT_EQ(tile & 1, 0u);
  EXPECT_EQ(key_of(tile), "?");  // the dialog has gone, and its tiles' handles with it

  h = open();
  char small[4];
  ads_set_tile(h, "note", "longer text");
  EXPECT_EQ(ads_get_tile(h, "note", small, sizeof small), RTNORM);
  EXPECT_STREQ(small, "lon");
  EXPECT_EQ(ads_get_tile(h, "note", small, 0), RTERROR);
  EXPECT_EQ(ads_get_tile(h, "nothing", small, sizeof small), RTERROR);
  char label[16];
  EXPECT_EQ(ads_get_attr(h, "go", "label", label, sizeof label), RTNORM);
  EXPECT_STREQ(label, "Go");
  EXPECT_EQ(ads_get_attr(h, "go", "no_such_attribute", label, sizeof label), RTERROR);
  short w = 0, ht = 0;
  EXPECT_EQ(ads_dimensions_tile(h, "pic", &w, &ht), RTNORM);
  EXPECT_GE(w, 4 * 8);
  EXPECT_GE(ht, 2 * 16);
  EXPECT_EQ(ads_action_tile(h, "nothing", tile_callback), RTERROR);
  // Lists and images go to the dialog they were started in.
  ASSERT_EQ(ads_start_list(h, "items", 3, 0), RTNORM);
  ads_add_list("x");
  ads_add_list("y");
  ads_end_list();
  EXPECT_EQ(ads_add_list("z"), RTERROR);  // no list open
  EXPECT_EQ(ads_set_tile(h, "items", "1"), RTNORM);
  EXPECT_EQ(ads_set_tile(h, "items", "2"), RTERROR);
  EXPECT_EQ(ads_start_image(h, "flag"), RTERROR);
  EXPECT_EQ(ads_vector_image(0, 0, 1, 1, 1), RTERROR);
  int x, y;
  ads_done_positioned_dialog(h, 0, &x, &y);
}

TEST_F(DialogHost, DialogFilesAndTheirErrors) {
  int id = 0;
  // A name without its extension is a .dcl file.
  std::string bare = file_.substr(0, file_.size() - 4);
  ASSERT_EQ(ads_load_dialog(bare.c_str(), &id), RTNORM);
  EXPECT_GT(id, 0);
  EXPECT_NE(id, id_);
  EXPECT_EQ(ads_unload_dialog(id), RTNORM);
  EXPECT_EQ(ads_unload_dialog(id), RTERROR);
  ads_hdlg h = 1;
  EXPECT_EQ(ads_new_positioned_dialog("form", id, default_callback, -1, -1, &h), RTERROR);
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(ads_new_positioned_dialog("nothing", id_, default_callback, -1, -1, &h), RTERROR);

  std::string broken = dir_ + "/broken.dcl";
  std::ofstream(broken) << "good : dialog { ok_only; }\nbad : dialog {\n  label = ;\n}\n";
  testing::internal::CaptureStderr();
  EXPECT_EQ(ads_load_dialog(broken.c_str(), &id), RTERROR);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(id, -1);
  EXPECT_EQ(said.rfind(broken + ":3: ", 0), 0u) << said;
  EXPECT_EQ(ads_load_dialog((dir_ + "/missing.dcl").c_str(), &id), RTERROR);

  // A dialog outlives the unloading of its file.
  ads_hdlg open_one = open();
  ASSERT_EQ(ads_unload_dialog(id_), RTNORM);
  EXPECT_EQ(run(open_one, {set("flag", "1"), simple(UserAction::Accept)}), 1);
  EXPECT_EQ(seen.size(), 1u);
}

// ---- the script --------------------------------------------------------------------

TEST(DialogScript, Lines) {
  struct Case {
    const char* line;
    const char* parsed;  // KIND|KEY|VALUE|X,Y[|REASON], "" for nothing, or "!error"
  } cases[] = {
      {"", ""},
      {"   # only a comment", ""},
      {"set name Anna Smith  ", "set|name|Anna Smith|0,0"},
      {"set name   Anna # who", "set|name|Anna|0,0"},
      {"set name", "set|name||0,0"},
      {"set name \"  # kept \\\" \\\\ \"", "set|name|  # kept \" \\ |0,0"},
      {"set \"odd key\" 1", "set|odd key|1|0,0"},
      {"\tpress go\r", "press|go||0,0"},
      {"press pic 3 -4", "press|pic||3,-4"},
      {"accept", "accept|||0,0"},
      {"drag size 40", "set|size|40|0,0|3"},
      {"double items 2", "set|items|2|0,0|4"},
      {"double", "!double takes a tile's key and a value"},
      {"cancel # Esc", "cancel|||0,0"},
      {"set", "!set takes a tile's key and a value"},
      {"press", "!press takes a tile's key"},
      {"press pic 3", "!press takes a tile's key and, for an image button, the point's X and Y"},
      {"press pic 3 x", "!press takes a tile's key and, for an image button, the point's X and Y"},
      {"press pic 1 2 3", "!press takes a tile's key and, for an image button, the point's X and Y"},
      {"accept now", "!accept takes nothing after it"},
      {"set name \"open", "!a quoted text is not closed"},
      {"set name \"a\" b", "!nothing may follow the quoted value"},
      {"click ok", "!unknown dialog action 'click' (set, drag, double, press, accept or cancel)"},
  };
  const char* kinds[] = {"set", "press", "accept", "cancel", "stop"};
  for (const Case& c : cases) {
    fesk::dialogs::ScriptLine l = fesk::dialogs::parse_script_line(c.line);
    std::string got = !l.error.empty() ? "!" + l.error
                      : l.action ? std::string(kinds[l.action->kind]) + "|" + l.action->key + "|" + l.action->value +
                                       "|" + std::to_string(l.action->x) + "," + std::to_string(l.action->y) +
                                       (l.action->reason ? "|" + std::to_string(l.action->reason) : "")
                                 : "";
    EXPECT_EQ(got, c.parsed) << c.line;
  }
}

class ScriptedHost : public DialogHost {
 protected:
  // Runs dialog "form" with the script; status and what was said.
  std::pair<int, std::string> run_script(const std::string& text) {
    fesk::dialogs::use_driver(std::make_unique<fesk::dialogs::ScriptDriver>("acts.txt", text));
    ads_hdlg h = open();
    testing::internal::CaptureStderr();
    int status = 99;
    ads_start_dialog(h, &status);
    return {status, testing::internal::GetCapturedStderr()};
  }
};

TEST_F(ScriptedHost, EndsWithAClearErrorNeverWaits) {
  struct Case {
    const char* script;
    int status;
    const char* said;
  } cases[] = {
      {"set flag 1\n\naccept\nset name left over\n", 1, ""},
      {"# nothing but this\n", -1, "fesk: acts.txt: no more dialog actions for dialog form\n"},
      {"set flag 1\nset name\nwave\naccept\n", -1,
       "fesk: acts.txt:3: unknown dialog action 'wave' (set, drag, double, press, accept or cancel)\n"},
      {"set flag 1\n\nset items 9\naccept\n", -1, "fesk: acts.txt:3: tile 'items' takes no value '9'\n"},
  };
  for (const Case& c : cases) {
    auto [status, said] = run_script(c.script);
    EXPECT_EQ(status, c.status) << c.script;
    EXPECT_EQ(said, c.said) << c.script;
  }
}

TEST_F(ScriptedHost, ARefusedScriptRunsNoMoreDialogs) {
  run_script("press nothing\naccept\n");
  // The script no longer matches: the next dialog does not take its "accept".
  ads_hdlg h = open();
  testing::internal::CaptureStderr();
  int status = 99;
  ads_start_dialog(h, &status);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "fesk: acts.txt: no more dialog actions for dialog form\n");
  EXPECT_EQ(status, -1);
}

// ---- the picture -------------------------------------------------------------------

struct Png {
  cairo_surface_t* s;
  explicit Png(const std::string& path) : s(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Png() { cairo_surface_destroy(s); }
  bool ok() const { return cairo_surface_status(s) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(s); }
  int height() const { return cairo_image_surface_get_height(s); }
  // 0xRRGGBB at a point in image pixels of the dialog's cells (below the title bar).
  std::uint32_t at(double x, double y) const {
    cairo_surface_flush(s);
    int px = static_cast<int>(x * fesk::dialogs::kPictureScale);
    int py = static_cast<int>((y + 24) * fesk::dialogs::kPictureScale);
    const unsigned char* row = cairo_image_surface_get_data(s) + py * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const std::uint32_t*>(row)[px] & 0xFFFFFF;
  }
};

TEST_F(DialogHost, PictureShowsTheTilesAndTheirValues) {
  ads_hdlg h = open();
  ads_set_tile(h, "items", "1");
  ads_start_image(h, "pic");
  ads_fill_image(0, 0, 8, 8, 1);  // red
  ads_end_image();
  fesk::dialogs::OpenDialog* d = fesk::dialogs::find_dialog(h);
  ASSERT_NE(d, nullptr);
  const dcl::Dialog& tiles = *d->tiles;
  std::string path = dir_ + "/form.png", problem;
  ASSERT_TRUE(fesk::dialogs::write_dialog_picture(tiles, path, problem)) << problem;
  Png png(path);
  ASSERT_TRUE(png.ok());
  const dcl::Box& whole = tiles.tile(0).box;
  EXPECT_EQ(png.width(), static_cast<int>(std::ceil(whole.width * 8)) * 2);
  EXPECT_EQ(png.height(), static_cast<int>(std::ceil(whole.height * 16 + 24)) * 2);
  // The chosen item's row is marked, the others not; the image's fill is red.
  const dcl::Box& list = tiles.tile(tiles.find("items")).box;
  auto row_colour = [&](int n) { return png.at(list.x * 8 + list.width * 8 - 4, list.y * 16 + 2 + n * 16 + 8); };
  EXPECT_NE(row_colour(1), row_colour(0));
  EXPECT_EQ(row_colour(0), row_colour(2));
  const dcl::Box& pic = tiles.tile(tiles.find("pic")).box;
  EXPECT_EQ(png.at(pic.x * 8 + 4, pic.y * 16 + 4), 0xFF0000u);
  EXPECT_NE(png.at(pic.x * 8 + 12, pic.y * 16 + 12), 0xFF0000u);
  // A dialog too large to draw whole is cut off at 256 columns by 128 rows.
  ads_hdlg huge = open("huge");
  ASSERT_TRUE(fesk::dialogs::write_dialog_picture(*fesk::dialogs::find_dialog(huge)->tiles, path, problem));
  Png cut(path);
  EXPECT_EQ(cut.width(), 256 * 8 * 2);
  EXPECT_EQ(cut.height(), 128 * 16 * 2);
  // A file that cannot be written says so.
  EXPECT_FALSE(fesk::dialogs::write_dialog_picture(tiles, dir_ + "/no/such/dir/x.png", problem));
  EXPECT_EQ(problem.rfind(dir_ + "/no/such/dir/x.png: cannot write: ", 0), 0u) << problem;
  int x, y;
  ads_done_positioned_dialog(h, 0, &x, &y);
}

}  // namespace
