// The host's dialog files: the reader's faults with their files and lines,
// includes, prototypes and their overrides, the audit's warnings, the base
// library of standard tiles, the layout's rectangles and the tile model of
// a running dialog.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/dcl/dialog.h"
#include "host/dcl/library.h"

namespace {

using namespace dcl;

// A reader of files held in memory, by path.
ReadOptions memory_files(std::map<std::string, std::string> files, std::vector<std::string> search_path = {}) {
  ReadOptions o;
  o.search_path = std::move(search_path);
  o.reader = [files = std::move(files)](const std::string& path, std::string& text, std::string& error) {
    auto it = files.find(path);
    if (it == files.end()) {
      error = "cannot open: No such file or directory";
      return false;
    }
    text = it->second;
    return true;
  };
  return o;
}

std::string load_error(std::string_view text, const ReadOptions& o = memory_files({})) {
  try {
    Library::parse(text, "t.dcl", o);
  } catch (const LoadError& e) {
    return e.what();
  }
  return "(loaded)";
}

std::vector<std::string> warnings_of(std::string_view text) { return Library::parse(text, "t.dcl").warnings(); }

TEST(DclReader, FaultsAreReportedWithTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"a : dialog {\n  label = \"open;\n}", "t.dcl:2: unterminated string"},
      {"a : dialog { }\n/* a comment\n\nnever closed", "t.dcl:2: unterminated comment"},
      {"a : dialog {\n  : button {\n", "t.dcl:3: unexpected end of file: the '{' of line 2 is not closed"},
      {"a dialog { }", "t.dcl:1: expected ':' after 'a', found name 'dialog'"},
      {"a : { }", "t.dcl:1: expected the prototype of 'a', found '{'"},
      {"a : dialog ;", "t.dcl:1: expected '{' after 'a : dialog', found ';'"},
      {"a : dialog {\n\n  width = ;\n}", "t.dcl:3: expected a value for 'width', found ';'"},
      {"a : dialog { width = 3 }", "t.dcl:1: expected ';' after the value of 'width', found '}'"},
      {"a : dialog { width 3; }", "t.dcl:1: expected '=' or ';' after 'width', found number 3"},
      {"a : dialog { = 3; }", "t.dcl:1: expected an attribute or a tile, found '='"},
      {"a : dialog { : { } }", "t.dcl:1: expected a prototype after ':', found '{'"},
      {"a : dialog { b : row { } }",
       "t.dcl:1: a named definition inside a tile: 'b' can be named only at the top level"},
      {"a : dialog { }\n}", "t.dcl:2: expected a definition, found '}'"},
      {"a : dialog { width = 12px; }", "t.dcl:1: bad number '12p'"},
      {"a : dialog { # }", "t.dcl:1: unexpected '#'"},
      {"a : dialog {\n\x01 }", "t.dcl:2: unexpected byte 0x01"},
      {"@incloode \"x\";", "t.dcl:1: expected 'include' after '@', found name 'incloode'"},
      {"@include x;", "t.dcl:1: expected the name of the file to include, found name 'x'"},
      // Faults of definitions that read well.
      {"a : dialog {\n  : buton { }\n}", "t.dcl:2: unknown tile 'buton'"},
      {"a : dialog { b; }", "t.dcl:1: unknown tile 'b'"},
      {"a : dialog { }\n\na : dialog { }", "t.dcl:3: tile 'a' is defined twice (first at t.dcl:1)"},
      {"a : b { }\nb : a { }", "t.dcl:2: tile 'a' is built from itself"},
      {"r : row {\n  r;\n}", "t.dcl:2: tile 'r' is built from itself"},
      {"r : row { s; }\ns : column {\n  : r { }\n}", "t.dcl:3: tile 'r' is built from itself"},
      {"a : dialog {\n  : button {\n    : text { }\n  }\n}", "t.dcl:3: a button holds no tiles"},
      {"b : button { }\na : dialog {\n  : b { key = \"x\"; ok_cancel; }\n}", "t.dcl:3: a button holds no tiles"},
      {"a : dialog { : dialog { } }", "t.dcl:1: a dialog inside another tile"},
      {"t : tile { }", "t.dcl:1: unknown tile 'tile'"},
  };
  for (const Case& c : cases) EXPECT_EQ(load_error(c.text), c.error) << c.text;
}

TEST(DclReader, ValuesAndComments) {
  Library lib = Library::parse(
      "// a line comment\n"
      "d : dialog { /* inline */ label = \"Say \\\"hi\\\"\\n\\tC:\\\\dir \\q\";\n"
      "  width = 12; height = -1.5e1; aspect_ratio = .5; fixed_width = true; alignment = centered;\n"
      "}\n",
      "t.dcl");
  Tile d = lib.instantiate("d");
  EXPECT_EQ(d.text("label"), "Say \"hi\"\n\tC:\\dir \\q");
  EXPECT_EQ(d.attribute("width")->value.kind, ValueKind::Number);
  EXPECT_EQ(d.number("width"), 12);
  EXPECT_EQ(d.number("height"), -15);
  EXPECT_EQ(d.number("aspect_ratio"), 0.5);
  EXPECT_TRUE(d.flag("fixed_width"));
  EXPECT_EQ(d.attribute("alignment")->value.kind, ValueKind::Name);
  EXPECT_EQ(d.text("alignment"), "centered");
  EXPECT_EQ(d.attribute("width")->origin.text(), "t.dcl:3");
}

TEST(DclReader, PrototypesPassOnAttributesAndChildren) {
  Library lib = Library::parse(
      "wide : button { width = 20; label = \"Wide\"; }\n"
      "wider : wide { width = 30; }\n"
      "pair : row { : wide { key = \"one\"; } }\n"
      "trio : pair { key = \"trio\"; : text { key = \"three\"; } }\n"
      "d : dialog { : wider { key = \"w\"; label = \"Mine\"; } trio; }\n",
      "t.dcl");
  Tile d = lib.instantiate("d");
  ASSERT_EQ(d.children.size(), 2u);
  const Tile& w = d.children[0];
  EXPECT_EQ(w.kind, "button");
  EXPECT_EQ(w.prototype, "wider");
  EXPECT_EQ(w.number("width"), 30);    // wider overrides wide
  EXPECT_EQ(w.text("label"), "Mine");  // the instance overrides both
  EXPECT_EQ(w.text("key"), "w");
  EXPECT_TRUE(w.flag("is_enabled"));   // from the base button
  EXPECT_EQ(w.origin.line, 5);
  const Tile& trio = d.children[1];
  EXPECT_EQ(trio.kind, "row");
  EXPECT_EQ(trio.text("key"), "trio");
  ASSERT_EQ(trio.children.size(), 2u);  // pair's child first, then trio's own
  EXPECT_EQ(trio.children[0].text("key"), "one");
  EXPECT_EQ(trio.children[0].text("label"), "Wide");
  EXPECT_EQ(trio.children[1].text("key"), "three");
  EXPECT_EQ(lib.kind_of("trio"), "row");
  EXPECT_EQ(lib.dialog_names(), std::vector<std::string>{"d"});
}

TEST(DclReader, ADefinitionMayShadowTheBaseTileOfItsName) {
  Library lib = Library::parse(
      "button : button { height = 3; }\n"
      "ok_button : button { label = \"Fine\"; }\n"
      "d : dialog { : button { key = \"b\"; } ok_cancel; }\n",
      "t.dcl");
  Tile d = lib.instantiate("d");
  EXPECT_EQ(d.children[0].kind, "button");
  EXPECT_EQ(d.children[0].number("height"), 3);
  // The base library's own tiles keep the base's definitions.
  const Tile& ok = d.children[1].children[0].children[0];
  EXPECT_EQ(ok.text("label"), "OK");
  EXPECT_FALSE(ok.attribute("height"));
}

TEST(DclReader, WarningsLeaveTheFileLoaded) {
  EXPECT_EQ(warnings_of("d : dialog {\n  : button { key = \"k\"; }\n  : row { : toggle { key = \"k\"; } }\n}"),
            std::vector<std::string>{"t.dcl:3: warning: key 'k' used twice in dialog 'd' (first at t.dcl:2)"});
  EXPECT_EQ(warnings_of("d : dialog { : button { key = \"accept\"; } ok_only; }"),
            std::vector<std::string>{"base.dcl:69: warning: key 'accept' used twice in dialog 'd' (first at t.dcl:1)"});
  EXPECT_EQ(warnings_of("d : dialog {\n width = \"wide\";\n fixed_width = yes;\n alignment = middle;\n label = \"a\";\n label = \"b\"; }"),
            (std::vector<std::string>{
                "t.dcl:2: warning: attribute 'width' wants a number, not string \"wide\"",
                "t.dcl:3: warning: attribute 'fixed_width' wants true or false, not name 'yes'",
                "t.dcl:4: warning: attribute 'alignment' wants left, right, top, bottom or centered, not name 'middle'",
                "t.dcl:6: warning: attribute 'label' given twice in one tile (first at line 5)"}));
  // Keys are counted per dialog; a tile defined but unused is no dialog.
  EXPECT_EQ(warnings_of("a : dialog { ok_cancel; }\nb : dialog { ok_cancel; }\nr : row { ok_cancel; ok_cancel; }"),
            std::vector<std::string>{});
}

TEST(DclReader, SettingsGiveTheAuditLevel) {
  struct Case {
    const char* text;
    int level;
  } cases[] = {
      {"d : dialog { }", 1},
      {"dcl_settings : default_dcl_settings { audit_level = 3; }\nd : dialog { }", 3},
      {"dcl_settings : default_dcl_settings { audit_level = 0; }", 0},
      {"dcl_settings : default_dcl_settings { audit_level = 9; }", 1},
      {"dcl_settings : row { audit_level = 3; }", 1},  // not the settings tile
  };
  for (const Case& c : cases) EXPECT_EQ(Library::parse(c.text, "t.dcl").audit_level(), c.level) << c.text;
  EXPECT_EQ(load_error("d : dialog {\n  : default_dcl_settings { } }"), "t.dcl:2: settings inside a tile: they stand at the top level");
}

TEST(DclIncludes, FoundBesideTheIncluderThenOnTheSearchPath) {
  ReadOptions o = memory_files({{"sub/a.dcl", "@include \"b.dcl\";\na_row : row { b_row; }\n"},
                                {"sub/b.dcl", "b_row : row { : button { key = \"b\"; } }\n"},
                                {"lib/c.dcl", "c_text : text { key = \"c\"; }\n"}},
                               {"lib"});
  Library lib = Library::parse("@include \"sub/a.dcl\"\n@include \"c.dcl\";\nd : dialog { a_row; c_text; }\n", "t.dcl", o);
  Tile d = lib.instantiate("d");
  EXPECT_EQ(d.children[0].children[0].children[0].text("key"), "b");
  EXPECT_EQ(d.children[1].text("key"), "c");
  EXPECT_EQ(*lib.definitions()[0].origin.file, "sub/b.dcl");
}

TEST(DclIncludes, FaultsNameTheIncludedFile) {
  struct Case {
    std::map<std::string, std::string> files;
    const char* text;
    const char* error;
  } cases[] = {
      {{}, "\n@include \"gone.dcl\";", "t.dcl:2: cannot find include file 'gone.dcl'"},
      {{{"a.dcl", "x : row {\n  : nothing { }\n}\n"}}, "@include \"a.dcl\";", "a.dcl:2: unknown tile 'nothing'"},
      {{{"a.dcl", "x : row {"}}, "@include \"a.dcl\";", "a.dcl:1: unexpected end of file: the '{' of line 1 is not closed"},
      {{{"t.dcl", ""}}, "\n\n@include \"t.dcl\";", "t.dcl:3: include cycle: 't.dcl' is already being read"},
      {{{"a.dcl", "@include \"b.dcl\";"}, {"b.dcl", "\n@include \"./a.dcl\";"}},
       "@include \"a.dcl\";", "b.dcl:2: include cycle: './a.dcl' is already being read"},
      {{{"a.dcl", "x : row { }"}}, "@include \"a.dcl\";\nx : row { }", "t.dcl:2: tile 'x' is defined twice (first at a.dcl:1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(load_error(c.text, memory_files(c.files)), c.error) << c.text;
}

TEST(DclIncludes, AFileIncludedTwiceIsReadOnce) {
  ReadOptions o = memory_files({{"a.dcl", "@include \"common.dcl\";\na_row : row { common; }"},
                                {"b.dcl", "@include \"common.dcl\";\nb_row : row { common; }"},
                                {"common.dcl", "common : text { label = \"c\"; }"}});
  Library lib = Library::parse("@include \"a.dcl\";\n@include \"b.dcl\";\nd : dialog { a_row; b_row; }", "t.dcl", o);
  EXPECT_EQ(lib.definitions().size(), 4u);
}

TEST(DclIncludes, FilesOnDisk) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("dcl_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "sub");
  std::ofstream(dir / "main.dcl") << "@include \"sub/part.dcl\";\nd : dialog { part; }\n";
  std::ofstream(dir / "sub" / "part.dcl") << "@include \"../shared.dcl\";\npart : row { shared; }\n";
  std::ofstream(dir / "shared.dcl") << "shared : text { label = \"s\"; }\n";
  Library lib = Library::load((dir / "main.dcl").string());
  EXPECT_EQ(lib.instantiate("d").children[0].children[0].text("label"), "s");
  std::string missing = (dir / "none.dcl").string();
  try {
    Library::load(missing);
    ADD_FAILURE() << "loaded a missing file";
  } catch (const LoadError& e) {
    EXPECT_EQ(std::string(e.what()), missing + ": cannot open: No such file or directory");
  }
  std::filesystem::remove_all(dir);
}

TEST(DclReader, HostileFilesFailWithAnError) {
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // Braces nested past the limit.
  EXPECT_EQ(load_error("d : dialog {" + repeat(": row {", 300) + repeat("}", 301)),
            "t.dcl:1: tiles nested more than 200 levels deep");
  // Tiles that double at each level: 2^30 tiles from a few lines.
  std::string doubling = "t0 : row { }\n";
  for (int i = 1; i <= 30; ++i)
    doubling += "t" + std::to_string(i) + " : row { t" + std::to_string(i - 1) + "; t" + std::to_string(i - 1) + "; }\n";
  EXPECT_EQ(load_error(doubling), "t.dcl:14: more than 10000 tiles in one definition");
  // A prototype chain as long as the file.
  std::string chain = "t0 : row { }\n";
  for (int i = 1; i < 5000; ++i) chain += "t" + std::to_string(i) + " : t" + std::to_string(i - 1) + " { }\n";
  EXPECT_EQ(load_error(chain), "t.dcl:200: tiles nested more than 200 levels deep");
  // Many dialogs, each within the limit, too many together.
  std::string big = "big : column {" + repeat(": spacer { }", 9000) + "}\n";
  for (int i = 0; i < 12; ++i) big += "d" + std::to_string(i) + " : dialog { big; }\n";
  EXPECT_EQ(load_error(big), "t.dcl:13: more than 100000 tiles in the dialogs of one file");
  // A long label copied into many tiles.
  std::string copies = "big : text { label = \"" + std::string(100000, 'x') + "\"; }\nd : dialog {\n" + repeat("big;", 400) + "}";
  EXPECT_EQ(load_error(copies), "t.dcl:2: more than 32 MiB of attributes in one definition");
  std::string many = "t : text { label = \"" + std::string(20000, 'x') + "\"; }\nr : row { " + repeat("t;", 1500) + " }\n";
  for (int i = 0; i < 3; ++i) many += "d" + std::to_string(i) + " : dialog { r; }\n";
  EXPECT_EQ(load_error(many), "t.dcl:5: more than 64 MiB of attributes in the dialogs of one file");
  // Includes nested past the limit (each file a new name).
  std::map<std::string, std::string> files;
  for (int i = 0; i < 60; ++i) files["f" + std::to_string(i) + ".dcl"] = "@include \"f" + std::to_string(i + 1) + ".dcl\";";
  EXPECT_EQ(load_error("@include \"f0.dcl\";", memory_files(files)), "f49.dcl:1: includes nested more than 50 deep");
  EXPECT_EQ(load_error(std::string(kMaxFileSize + 1, ' ')), "t.dcl: too large for a dialog file (more than 16777216 bytes)");
}

TEST(DclBase, EveryStandardTileInstantiates) {
  const Library& base = Library::base();
  EXPECT_TRUE(base.warnings().empty());
  std::vector<std::string> expected = {
      "default_dcl_settings", "dialog", "row", "column", "boxed_row", "boxed_column", "radio_row", "radio_column", "boxed_radio_row",
      "boxed_radio_column", "concatenation", "paragraph", "button", "edit_box", "list_box", "popup_list",
      "toggle", "radio_button", "slider", "image", "image_button", "text", "text_part", "spacer", "spacer_0",
      "spacer_1", "errtile", "retirement_button", "default_button", "ok_button", "cancel_button", "help_button",
      "info_button", "ok_only", "ok_cancel", "ok_cancel_help", "ok_cancel_help_info", "ok_cancel_help_errtile"};
  std::vector<std::string> defined;
  for (const Node& n : base.definitions()) defined.push_back(n.name);
  EXPECT_EQ(defined, expected);
  // Each one, used in a dialog of a file, loads and lays out.
  for (const std::string& name : expected) {
    if (name == "dialog" || name == "default_dcl_settings") continue;
    std::string text = "d : dialog { " + name + "; }";
    Library lib = Library::parse(text, "t.dcl");
    Dialog d(lib, "d");
    EXPECT_EQ(d.tile(1).prototype, name);
    EXPECT_EQ(d.tile(1).kind, base.kind_of(name)) << name;
  }
}

// Keys of a dialog's tiles, in order, with their default and cancel marks.
std::vector<std::string> keys_of(const Dialog& d) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < d.size(); ++i) {
    const DialogTile& t = d.tile(i);
    if (t.key.empty()) continue;
    out.push_back(t.key + (t.is_default ? " default" : "") + (t.is_cancel ? " cancel" : ""));
  }
  return out;
}

TEST(DclBase, EndingButtonsHaveTheirKeys) {
  struct Case {
    const char* row;
    std::vector<std::string> keys;
  } cases[] = {
      {"ok_only", {"accept default"}},
      {"ok_cancel", {"accept default", "cancel cancel"}},
      {"ok_cancel_help", {"accept default", "cancel cancel", "help"}},
      {"ok_cancel_help_info", {"accept default", "cancel cancel", "help", "info"}},
      {"ok_cancel_help_errtile", {"accept default", "cancel cancel", "help", "error"}},
  };
  for (const Case& c : cases) {
    Library lib = Library::parse(std::string("d : dialog { ") + c.row + "; }", "t.dcl");
    Dialog d(lib, "d");
    EXPECT_EQ(keys_of(d), c.keys) << c.row;
  }
  Library lib = Library::parse("d : dialog { ok_cancel; }", "t.dcl");
  Dialog d(lib, "d");
  EXPECT_EQ(d.tile(d.default_tile()).label, "OK");
  EXPECT_EQ(d.tile(d.cancel_tile()).label, "Cancel");
  EXPECT_EQ(d.get_attr("cancel", "is_cancel"), "true");
}

// The boxes of a dialog's tiles, in order: "kind x y width height".
std::vector<std::string> boxes(const Dialog& d) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < d.size(); ++i) {
    const Box& b = d.tile(i).box;
    std::ostringstream s;
    s << d.tile(i).kind << " " << b.x << " " << b.y << " " << b.width << " " << b.height;
    out.push_back(s.str());
  }
  return out;
}

std::vector<std::string> boxes_of(std::string_view text) {
  Library lib = Library::parse(text, "t.dcl");
  return boxes(Dialog(lib, "d"));
}

TEST(DclLayout, ARowOfTwoButtons) {
  // Buttons: label + 2 wide, 1.5 high, margins 0.5 across and 0.25 down;
  // the dialog pads 1 across and 0.5 down.
  EXPECT_EQ(boxes_of("d : dialog { : row { : button { label = \"Alpha\"; } : button { label = \"Be\"; } } }"),
            (std::vector<std::string>{"dialog 0 0 15 3", "row 1 0.5 13 2", "button 1.5 0.75 7 1.5",
                                      "button 9.5 0.75 4 1.5"}));
  // Room beyond the smallest size goes in equal parts to the tiles that grow.
  EXPECT_EQ(boxes_of("d : dialog { width = 25; : row { : button { label = \"Alpha\"; } : button { label = \"Be\"; } } }"),
            (std::vector<std::string>{"dialog 0 0 25 3", "row 1 0.5 23 2", "button 1.5 0.75 12 1.5",
                                      "button 14.5 0.75 9 1.5"}));
  // Fixed widths keep their size; the room goes in equal gaps around them.
  EXPECT_EQ(boxes_of("d : dialog { width = 27; : row { children_fixed_width = true;"
                     " : button { label = \"Alpha\"; } : button { label = \"Be\"; } } }"),
            (std::vector<std::string>{"dialog 0 0 27 3", "row 1 0.5 25 2", "button 5.5 0.75 7 1.5",
                                      "button 17.5 0.75 4 1.5"}));
  // Across a row a fixed-height tile is centered unless aligned.
  EXPECT_EQ(boxes_of("d : dialog { : row { : button { label = \"A\"; height = 3; }"
                     " : button { label = \"B\"; alignment = bottom; } : button { label = \"C\"; } } }"),
            (std::vector<std::string>{"dialog 0 0 14 4.5", "row 1 0.5 12 3.5", "button 1.5 0.75 3 3",
                                      "button 5.5 2.25 3 1.5", "button 9.5 1.5 3 1.5"}));
}

TEST(DclLayout, AColumnWithAnEditBoxAndAList) {
  // The edit box: its label and a blank, then a field of edit_width; the
  // list box fills the column's width, its label a line above its rows.
  EXPECT_EQ(boxes_of("d : dialog { : column {"
                     " : edit_box { key = \"e\"; label = \"Name:\"; edit_width = 12; }"
                     " : list_box { key = \"l\"; label = \"Items\"; height = 6; } } }"),
            (std::vector<std::string>{"dialog 0 0 21 9.5", "column 1 0.5 19 8.5", "edit_box 1.5 0.75 18 1.5",
                                      "list_box 1.5 2.75 18 6"}));
  Library lib = Library::parse("d : dialog { width = 30; : edit_box { key = \"fixed\"; label = \"Name:\"; edit_width = 12; }"
                               " : edit_box { key = \"free\"; label = \"Name:\"; }"
                               " : popup_list { key = \"pop\"; label = \"Pick:\"; } }",
                               "t.dcl");
  Dialog d(lib, "d");
  // With an edit_width the field keeps it and the label part takes the rest;
  // without, the label part keeps the label's width and the field grows.
  EXPECT_EQ(d.tile(d.find("fixed")).box.width, 27);
  EXPECT_EQ(d.tile(d.find("fixed")).label_width, 15);
  EXPECT_EQ(d.tile(d.find("free")).label_width, 6);
  EXPECT_EQ(d.tile(d.find("pop")).label_width, 6);
}

TEST(DclLayout, AlignmentAndFixedWidthsInAColumn) {
  EXPECT_EQ(boxes_of("d : dialog { width = 20;"
                     " : button { label = \"L\"; fixed_width = true; }"
                     " : button { label = \"C\"; fixed_width = true; alignment = centered; }"
                     " : button { label = \"R\"; fixed_width = true; alignment = right; }"
                     " : button { label = \"Grows\"; alignment = right; } }"),
            (std::vector<std::string>{"dialog 0 0 20 9", "button 1.5 0.75 3 1.5", "button 8.5 2.75 3 1.5",
                                      "button 15.5 4.75 3 1.5", "button 1.5 6.75 17 1.5"}));
  // A cluster's children_alignment is its children's default.
  EXPECT_EQ(boxes_of("d : dialog { width = 20; children_alignment = right; children_fixed_width = true;"
                     " : text { label = \"abc\"; } : text { label = \"de\"; alignment = left; } }"),
            (std::vector<std::string>{"dialog 0 0 20 4", "text 15.5 0.75 3 1", "text 1.5 2.25 2 1"}));
}

TEST(DclLayout, BoxedClustersSpacersAndText) {
  // A boxed cluster has a margin and a border; its label takes the top line.
  EXPECT_EQ(boxes_of("d : dialog { : boxed_row { label = \"Box\"; : toggle { label = \"On\"; } spacer_1;"
                     " : spacer { width = 2; } } }"),
            (std::vector<std::string>{"dialog 0 0 13 4.5", "boxed_row 1.5 0.75 10 3", "toggle 2.5 2 4 1",
                                      "spacer 7 2 1 1", "spacer 8.5 2 2 1"}));
  // Text parts run on without margins; the room goes after them.
  EXPECT_EQ(boxes_of("d : dialog { width = 20; : concatenation { : text_part { label = \"ab\"; }"
                     " : text_part { label = \"cde\"; } } }"),
            (std::vector<std::string>{"dialog 0 0 20 2", "concatenation 1 0.5 18 1", "text_part 1 0.5 2 1",
                                      "text_part 3 0.5 3 1"}));
  // Images take their size, or one side from the other and the aspect ratio.
  EXPECT_EQ(boxes_of("d : dialog { : image { width = 6; aspect_ratio = 2; fixed_width = true; } }"),
            (std::vector<std::string>{"dialog 0 0 9 4.5", "image 1.5 0.75 6 3"}));
}

TEST(DclDialog, ValuesAreCheckedByKind) {
  Library lib = Library::parse(
      "d : dialog {\n"
      "  : toggle { key = \"t\"; value = \"1\"; }\n"
      "  : slider { key = \"s\"; min_value = -5; max_value = 5; }\n"
      "  : edit_box { key = \"e\"; edit_limit = 3; value = \"abcdef\"; }\n"
      "  : list_box { key = \"l\"; list = \"a\\nb\\nc\"; value = \"2\"; }\n"
      "  : list_box { key = \"m\"; list = \"a\\nb\\nc\"; multiple_select = true; }\n"
      "  : popup_list { key = \"p\"; list = \"x\\ny\"; }\n"
      "  : text { key = \"x\"; label = \"shown\"; }\n"
      "}\n",
      "t.dcl");
  Dialog d(lib, "d");
  EXPECT_EQ(d.get_tile("t"), "1");
  EXPECT_EQ(d.get_tile("s"), "-5");  // a slider starts at its smallest value
  EXPECT_EQ(d.get_tile("e"), "abc");
  EXPECT_EQ(d.get_tile("l"), "2");
  EXPECT_EQ(d.get_tile("x"), "shown");
  EXPECT_EQ(d.get_tile("nothing"), std::nullopt);
  struct Case {
    const char* key;
    const char* value;
    bool taken;
    const char* after;
  } cases[] = {
      {"t", "0", true, "0"},      {"t", "yes", false, "0"},   {"s", "5", true, "5"},
      {"s", "6", false, "5"},     {"s", "-5", true, "-5"},    {"s", "1.5", false, "-5"},
      {"e", "wxyz", true, "wxy"}, {"l", "1", true, "1"},      {"l", "0 1", false, "1"},
      {"l", "3", false, "1"},     {"m", "2 0 2", true, "0 2"}, {"m", "x", false, "0 2"},
      {"p", "1", true, "1"},      {"p", "", true, ""},        {"x", "new", true, "new"},
      {"nothing", "1", false, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(d.set_tile(c.key, c.value), c.taken) << c.key << " " << c.value;
    if (c.after) {
      EXPECT_EQ(d.get_tile(c.key), c.after) << c.key << " " << c.value;
    }
  }
  EXPECT_EQ(d.tile(d.find("x")).label, "new");
  const DialogTile& s = d.tile(d.find("s"));
  EXPECT_EQ(s.small_increment, 1);  // a hundredth of the range, at least 1
  EXPECT_EQ(s.big_increment, 1);
  // The widest range an int holds the difference of is no overflow.
  Library wide = Library::parse("d : dialog { : slider { key = \"s\"; min_value = -1e12; max_value = 1e12; } }", "t.dcl");
  Dialog wide_dialog(wide, "d");
  const DialogTile& w = wide_dialog.tile(1);
  EXPECT_EQ(w.min_value, -1000000000);
  EXPECT_EQ(w.small_increment, 20000000);
  EXPECT_EQ(w.big_increment, 200000000);
}

TEST(DclDialog, RadioClustersChooseOneButton) {
  Library lib = Library::parse(
      "d : dialog {\n"
      "  : radio_column { key = \"r\"; value = \"b\";\n"
      "    : radio_button { key = \"a\"; value = \"1\"; }\n"
      "    : radio_button { key = \"b\"; }\n"
      "    : radio_button { key = \"c\"; } }\n"
      "  : boxed_radio_row { key = \"q\"; : radio_button { key = \"y\"; } : radio_button { key = \"z\"; value = \"1\"; } }\n"
      "}\n",
      "t.dcl");
  Dialog d(lib, "d");
  // The cluster's value wins over a button's; without one a button's "1" counts.
  EXPECT_EQ(d.get_tile("r"), "b");
  EXPECT_EQ(d.get_tile("a"), "0");
  EXPECT_EQ(d.get_tile("b"), "1");
  EXPECT_EQ(d.get_tile("q"), "z");
  EXPECT_TRUE(d.set_tile("c", "1"));
  EXPECT_EQ(d.get_tile("r"), "c");
  EXPECT_EQ(d.get_tile("b"), "0");
  EXPECT_TRUE(d.set_tile("r", "a"));
  EXPECT_EQ(d.get_tile("a"), "1");
  EXPECT_EQ(d.get_tile("c"), "0");
  EXPECT_FALSE(d.set_tile("r", "y"));  // a button of another cluster
  EXPECT_EQ(d.get_tile("r"), "a");
  EXPECT_TRUE(d.set_tile("a", "0"));
  EXPECT_EQ(d.get_tile("r"), "");
}

TEST(DclDialog, ListsChangeBetweenStartAndEnd) {
  Library lib = Library::parse("d : dialog { : list_box { key = \"l\"; list = \"a\\nb\\nc\"; value = \"2\"; } : button { key = \"b\"; } }",
                               "t.dcl");
  Dialog d(lib, "d");
  auto list = [&] { return d.tile(d.find("l")).list; };
  EXPECT_TRUE(d.start_list("l", 1, 1));
  EXPECT_TRUE(d.add_list("B"));
  EXPECT_TRUE(d.add_list("C"));
  EXPECT_TRUE(d.add_list("D"));  // past the end: added
  EXPECT_EQ(list(), (std::vector<std::string>{"a", "b", "c"}));  // not before end_list
  EXPECT_TRUE(d.end_list());
  EXPECT_EQ(list(), (std::vector<std::string>{"a", "B", "C", "D"}));
  EXPECT_TRUE(d.start_list("l", 2, 0));
  EXPECT_TRUE(d.add_list("E"));
  EXPECT_TRUE(d.end_list());
  EXPECT_EQ(list().back(), "E");
  EXPECT_EQ(d.get_tile("l"), "2");
  EXPECT_TRUE(d.start_list("l", 3, 0));
  EXPECT_TRUE(d.add_list("only"));
  EXPECT_TRUE(d.end_list());
  EXPECT_EQ(list(), std::vector<std::string>{"only"});
  EXPECT_EQ(d.get_tile("l"), "");  // the chosen item is gone
  EXPECT_FALSE(d.start_list("l", 1, 5));
  EXPECT_FALSE(d.start_list("l", 4, 0));
  EXPECT_FALSE(d.start_list("b", 3, 0));
  EXPECT_FALSE(d.add_list("no list open"));
  EXPECT_FALSE(d.end_list());
}

TEST(DclDialog, ModesImagesAndClientData) {
  Library lib = Library::parse(
      "d : dialog { initial_focus = \"e\";\n"
      "  : edit_box { key = \"e\"; } : text { key = \"t\"; } : image_button { key = \"i\"; width = 10; height = 2; }\n"
      "  : button { key = \"off\"; is_enabled = false; } }",
      "t.dcl");
  Dialog d(lib, "d");
  EXPECT_EQ(d.focus(), d.find("e"));
  EXPECT_FALSE(d.tile(d.find("off")).enabled);
  EXPECT_FALSE(d.mode_tile("off", 2));  // a disabled tile takes no focus
  EXPECT_TRUE(d.mode_tile("off", 0));
  EXPECT_TRUE(d.mode_tile("off", 2));
  EXPECT_EQ(d.focus(), d.find("off"));
  EXPECT_TRUE(d.mode_tile("off", 1));
  EXPECT_EQ(d.focus(), -1);
  EXPECT_FALSE(d.mode_tile("t", 2));
  EXPECT_TRUE(d.mode_tile("e", 3));
  EXPECT_TRUE(d.tile(d.find("e")).selected);
  EXPECT_FALSE(d.mode_tile("e", 4));
  EXPECT_TRUE(d.mode_tile("i", 4));
  EXPECT_TRUE(d.tile(d.find("i")).highlighted);
  EXPECT_FALSE(d.mode_tile("i", 7));

  EXPECT_EQ(d.dimensions("i"), (std::pair<int, int>{10 * kColumnPixels, 2 * kRowPixels}));
  EXPECT_FALSE(d.vector_image(0, 0, 1, 1, 3));  // no image started
  EXPECT_FALSE(d.start_image("t"));
  EXPECT_TRUE(d.start_image("i"));
  EXPECT_TRUE(d.fill_image(0, 0, 80, 32, -2));
  EXPECT_TRUE(d.vector_image(0, 0, 79, 31, 1));
  EXPECT_TRUE(d.slide_image(1, 2, 3, 4, "pic"));
  EXPECT_TRUE(d.end_image());
  EXPECT_EQ(d.tile(d.find("i")).image,
            (std::vector<ImageOp>{{ImageOp::Kind::Fill, 0, 0, 80, 32, -2, ""},
                                  {ImageOp::Kind::Vector, 0, 0, 79, 31, 1, ""},
                                  {ImageOp::Kind::Slide, 1, 2, 3, 4, 0, "pic"}}));
  EXPECT_TRUE(d.client_data_tile("t", "data"));
  EXPECT_EQ(d.tile(d.find("t")).client_data, "data");
  EXPECT_EQ(d.get_attr("i", "width"), "10");
  EXPECT_EQ(d.get_attr("i", "nothing"), std::nullopt);
}

TEST(DclDialog, MnemonicsAndAccept) {
  Library lib = Library::parse("d : dialog { : button { key = \"o\"; label = \"&Open\"; }"
                               " : button { key = \"m\"; label = \"Save\"; mnemonic = \"v\"; }"
                               " : button { key = \"n\"; label = \"R&&D\"; }"
                               " : edit_box { key = \"e\"; allow_accept = true; } }",
                               "t.dcl");
  Dialog d(lib, "d");
  EXPECT_EQ(d.tile(d.find("o")).mnemonic, "O");
  EXPECT_EQ(d.tile(d.find("m")).mnemonic, "v");
  EXPECT_EQ(d.tile(d.find("n")).mnemonic, "");
  EXPECT_TRUE(d.tile(d.find("e")).allow_accept);
  EXPECT_EQ(label_width("&Open"), 4);
  EXPECT_EQ(label_width("R&&D"), 3);
  EXPECT_EQ(label_width("\xc3\xa9t\xc3\xa9"), 3);
}

TEST(DclDialog, OnlyDialogsRun) {
  Library lib = Library::parse("r : row { }\nd : dialog { }", "t.dcl");
  EXPECT_THROW(Dialog(lib, "r"), std::out_of_range);
  EXPECT_THROW(Dialog(lib, "none"), std::out_of_range);
  EXPECT_THROW(lib.instantiate("none"), std::out_of_range);
  EXPECT_EQ(Dialog(lib, "d").size(), 1u);
}

}  // namespace
