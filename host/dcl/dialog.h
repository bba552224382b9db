// A running dialog: its tiles as laid out, and the state a program reads
// and changes while the dialog is shown (values, labels, lists, modes,
// image contents, client data).  It knows nothing of how the dialog is
// shown: a window, a picture or a script drive it through these calls.
//
// Tiles are found by their key (the first tile of the dialog with it);
// every call answers false, or nothing, for a key no tile has and for a
// change the tile refuses, and then changes nothing.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/dcl/layout.h"
#include "host/dcl/library.h"

namespace dcl {

// What mode_tile does.
enum class TileMode { Enable = 0, Disable = 1, Focus = 2, Select = 3, FlipImage = 4 };

// What start_list does to a list.
enum class ListOperation { Change = 1, Append = 2, Replace = 3 };

// One drawing operation of an image tile, in pixels of the tile.
struct ImageOp {
  enum class Kind { Vector, Fill, Slide };
  Kind kind = Kind::Vector;
  int x1 = 0, y1 = 0;  // a vector's ends; a fill's or a slide's corner
  int x2 = 0, y2 = 0;  // ... and for a fill or a slide its width and height
  int color = 0;
  std::string slide;
  bool operator==(const ImageOp&) const = default;
};

// The pixels of a character cell that images are drawn in.
inline constexpr int kColumnPixels = 8;
inline constexpr int kRowPixels = 16;
// Most items a list and operations an image hold.
inline constexpr std::size_t kMaxListItems = 100000;
inline constexpr std::size_t kMaxImageOps = 100000;

struct DialogTile {
  std::string kind;
  std::string prototype;
  std::string key;
  std::vector<Attribute> attributes;  // as the file and its prototypes give them
  int parent = -1;
  std::vector<int> children;
  Box box;
  double label_width = 0;  // an edit box's or a popup list's label part

  // Fixed by the attributes.
  std::string mnemonic;  // the character that selects the tile, or ""
  int edit_limit = 132;
  int min_value = 0, max_value = 10000, small_increment = 100, big_increment = 1000;
  bool multiple_select = false;
  bool allow_accept = false;
  bool is_default = false;
  bool is_cancel = false;

  // Changed while the dialog runs.
  std::string value;
  std::string label;
  std::string client_data;
  std::vector<std::string> list;
  bool enabled = true;
  bool selected = false;     // an edit box's text selected
  bool highlighted = false;  // an image's highlight flipped on
  std::vector<ImageOp> image;
};

class Dialog {
 public:
  // The dialog of that name in lib; throws std::out_of_range when lib has
  // no dialog of that name.
  Dialog(const Library& lib, std::string_view name);

  const std::string& name() const { return name_; }
  std::size_t size() const { return tiles_.size(); }
  // Tiles in the order written, the dialog itself first.
  const DialogTile& tile(std::size_t i) const { return tiles_.at(i); }
  // The first tile with that key, or -1.
  int find(std::string_view key) const;
  // The tile holding the focus, the default button and the cancel button, or -1.
  int focus() const { return focus_; }
  int default_tile() const;
  int cancel_tile() const;

  // An attribute's text as written (a string's contents).
  std::optional<std::string> get_attr(std::string_view key, std::string_view attribute) const;
  // A tile's value: a text's shown text, a toggle's or a radio button's
  // "0" or "1", a radio cluster's chosen key, a list box's chosen indexes
  // ("0 3"), a popup list's index, a slider's position, an edit box's text.
  std::optional<std::string> get_tile(std::string_view key) const;
  // Sets a value checked as the tile's kind requires (a toggle takes "0"
  // or "1", a slider an integer in its range, a list indexes in its list,
  // a radio cluster one of its buttons' keys); an edit box's is cut to its
  // edit_limit.  Choosing a radio button clears the others of its cluster.
  bool set_tile(std::string_view key, std::string_view value);
  bool mode_tile(std::string_view key, int mode);
  bool client_data_tile(std::string_view key, std::string_view data);

  // A list box's or popup list's list, changed by the items added between
  // start_list and end_list: Change replaces items from index on, Append
  // adds them at the end, Replace makes a new list of them.
  bool start_list(std::string_view key, int operation, int index);
  bool add_list(std::string_view item);
  bool end_list();

  // An image's or image button's contents, added to between start_image
  // and end_image.
  bool start_image(std::string_view key);
  bool vector_image(int x1, int y1, int x2, int y2, int color);
  bool fill_image(int x, int y, int width, int height, int color);
  bool slide_image(int x, int y, int width, int height, std::string_view slide);
  bool end_image();

  // A tile's size in pixels (kColumnPixels by kRowPixels a cell).
  std::optional<std::pair<int, int>> dimensions(std::string_view key) const;

 private:
  void add(const Tile& t, const Placement& p, int parent);
  void settle_radio_cluster(std::size_t cluster);
  void choose_radio(std::size_t button);
  bool set_value(std::size_t i, std::string_view value);
  bool set_list_value(DialogTile& t, std::string_view value);
  void revalidate_list_value(DialogTile& t);

  std::string name_;
  std::vector<DialogTile> tiles_;
  std::unordered_map<std::string, int> by_key_;  // the first tile of each key
  int focus_ = -1;
  // The list being changed: its tile, its items so far, where the next goes.
  struct OpenList {
    std::size_t tile;
    ListOperation operation;
    std::size_t index;
    std::vector<std::string> items;
  };
  std::optional<OpenList> open_list_;
  int open_image_ = -1;
};

}  // namespace dcl
