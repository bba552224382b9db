// The host interface: the functions the host program exports and the module
// imports, and the three entry points the module exports.
//
// Written from what the kernel and the bridge call and rely on; result
// codes are the host's own.
#pragma once
#include <cstddef>
#include <cstdint>

#define OXA_EXPORT __attribute__((visibility("default")))

constexpr int RTNORM = 5100;
constexpr int RTERROR = -5001;
constexpr int RTCAN = -5002;
constexpr int RTREJ = -5003;
constexpr int RTFAIL = -5004;
constexpr int RTKWORD = -5005;

// Host messages delivered to acrxEntryPoint.
enum AcrxMessage {
  kInitAppMsg = 1,
  kUnloadAppMsg = 2,
  kLoadDwgMsg = 3,
  kUnloadDwgMsg = 4,
  kInvkSubrMsg = 5,
  kCfgMsg = 6,
  kEndMsg = 7,
  kQuitMsg = 8,
  kSaveMsg = 9,
};

constexpr unsigned ACRX_API_VERSION = 0x000D0004;

// ---- result buffers ------------------------------------------------------
//
// Every value that crosses between the module and the host travels in a
// chain of result buffers.  A record's type of 2000 or more is a result
// type (below); a smaller one, negative ones included, is a DXF group code.
//
// The layout is the natural one of this 64-bit host: the record holds
// native pointers (next link, string, binary chunk), so it cannot keep a
// 32-bit host's packed 30 bytes; it keeps the same fields in the same
// order.  The module copies records whole, never field by field.
enum ResultType : short {
  RT_NONE = 5000,
  RT_REAL = 5001,
  RT_POINT = 5002,
  RT_SHORT = 5003,
  RT_ANG = 5004,
  RT_STR = 5005,
  RT_ENTITY = 5006,
  RT_SELSET = 5007,
  RT_ORINT = 5008,
  RT_3DPOINT = 5009,
  RT_LONG = 5010,
  RT_VOID = 5014,
  RT_LB = 5016,    // a list begins
  RT_LE = 5017,    // a list ends
  RT_DOTE = 5018,  // a dotted list ends
  RT_NIL = 5019,
  RT_DXF0 = 5020,
  RT_T = 5021,
};
// The first type code that is a result type rather than a group code.
constexpr short RT_FIRST_RESULT_TYPE = 2000;

// A binary chunk (group 1004): length bytes at bytes.
struct ResbufBinary {
  short length;
  char* bytes;
};

union ResbufValue {
  double real;             // REAL, ANG, ORINT and groups of real type
  double point[3];         // X, Y, Z: POINT uses X and Y, 3DPOINT all three
  short short_int;         // SHORT
  std::int32_t long_int;   // LONG
  char* string;            // STR: NUL-terminated, in the host's heap
  std::int32_t name[2];    // ENTITY, SELSET: the host's name of the object
  ResbufBinary binary;     // group 1004: the chunk in the host's heap
};

struct resbuf {
  resbuf* next;  // the following record, null at the end of a chain
  short type;
  ResbufValue value;
};
// Next link at byte 0, type at byte 8, value at byte 16 (a binary chunk's
// pointer at byte 24).
static_assert(sizeof(resbuf) == 40 && offsetof(resbuf, type) == 8 && offsetof(resbuf, value) == 16);

#pragma GCC visibility push(default)
extern "C" {

// Exported by the module.
int acrxEntryPoint(int message, void* packet);
unsigned acrxGetApiVersion();
void _SetacrxPtp();

// Exported by the host.
void acrxUnlockApplication(void* packet);
int ads_prompt(const char* text);
const char* ads_getappname();
int ads_getfuncode();
int ads_fail(const char* text);
int ads_usrbrk();
// The host's letter case: the character code c (0 to 255) in upper or
// lower case; a code that is no letter comes back as it is.
int ads_toupper(int c);
int ads_tolower(int c);
// The application has ended itself (`exit` or `quit`, or a failed start):
// the host ends with this status once the message being delivered returns.
void ads_exit(int status);

// The text the user typed at the last interactive call that answered a
// keyword or was cancelled, written into a 512-byte buffer.
int ads_getinput(char* buffer);

// ---- external functions, answers and host services ----------------------

struct resbuf;
//
// Every one answers a result code.  File names are passed with a backslash as the
// separator; string answers are written into a caller buffer of 512 bytes.

// Declares (or withdraws) the external function name under the
// application's own code; the host reports an invocation of it as message
// 5 with that code (ads_getfuncode).
int ads_defun(const char* name, int code);
int ads_undef(const char* name, int code);

// The answer of the external function being invoked.
int ads_retstr(const char* text);
int ads_retint(int value);
int ads_retreal(double value);
int ads_retpoint(const double* point);  // X, Y, Z
int ads_retnil();
int ads_rett();
int ads_retvoid();
// A value given as a record; a chain of several records answers the list
// of their values (a chain that begins with LB, that list).  A list given
// as the records after its LB, through the closing LE.
int ads_retval(const struct resbuf* value);
int ads_retlist(const struct resbuf* list);

// The arguments of the invocation under way, as a chain that stays the
// host's (nullptr for none).
struct resbuf* ads_getargs();

// Loading and unloading other applications, and the application table.
// The two lists answer a new chain of file names (STR records) that the
// caller releases with ads_relrb, or nullptr when none is loaded.
struct resbuf* ads_loaded();
struct resbuf* ads_arxloaded();
int ads_xload(const char* file);
int ads_xunload(const char* file);
int ads_arxload(const char* file);
int ads_arxunload(const char* file);
int ads_regapp(const char* name);

// The text screen, the graphics screen and dialogs.
int ads_alert(const char* text);
int ads_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int ads_findfile(const char* name, char* path);
int ads_graphscr();
int ads_textscr();
int ads_textpage();
int ads_grclear();
int ads_grdraw(const double* from, const double* to, int colour, int highlight);
int ads_grtext(int box, const char* text, int highlight);
// The viewports: a new chain, the caller's, of (number, lower-left corner,
// upper-right corner) for each.
int ads_vports(struct resbuf** result);
// The file dialog; result is a STR record with a null string, which the
// host fills with a string from acad_malloc, or makes a SHORT record.
int ads_getfiled(const char* title, const char* default_name, const char* extension, int flags,
                 struct resbuf* result);

// System variables: result is filled in place (a STR value is the
// caller's, released with acad_free).
int ads_setvar(const char* name, const struct resbuf* value);
int ads_getvar(const char* name, struct resbuf* result);

// The environment and the configuration.
int ads_agetenv(const char* name, char* value);
int ads_agetcfg(const char* name, char* value);
int ads_asetcfg(const char* name, const char* value);

void* acad_malloc(std::size_t n);
void* acad_calloc(std::size_t n, std::size_t size);
void* acad_realloc(void* p, std::size_t n);
void acad_free(void* p);
std::size_t acad__msize(void* p);
char* acad__strdup(const char* s);

// A new record of the type, its value zero and its next link null; null
// when the host has no memory.
resbuf* ads_newrb(int type);
// Gives a whole chain back: every record and the string or binary chunk
// each one holds.  A null chain is nothing to release.
int ads_relrb(resbuf* chain);

// ---- entities, tables, dictionaries and selection sets ------------------
//
// The host names an entity or a selection set by two 32-bit words (both
// zero names nothing).  A point is X, Y, Z; a matrix four rows of four.
// Counts and sizes are 32-bit words, the host's own width.
typedef std::int32_t ads_name[2];
typedef double ads_point[3];
typedef double ads_matrix[4][4];

// The answer of the invocation under way: an entity (RT_ENTITY) or a
// selection set (RT_SELSET).
int ads_retname(const ads_name name, int type);

// Entities.  The data answers are new chains, the caller's, released with
// ads_relrb; nullptr when there is none.  ads_entgetx's applications are a
// chain of STR records naming the applications whose extended data to add.
struct resbuf* ads_entget(const ads_name entity);
struct resbuf* ads_entgetx(const ads_name entity, const struct resbuf* applications);
int ads_entmod(const struct resbuf* data);
int ads_entmake(const struct resbuf* data);
int ads_entmakex(const struct resbuf* data, ads_name result);
int ads_entdel(const ads_name entity);
// The entity after the one given, or the first one for a null entity.
int ads_entnext(const ads_name entity, ads_name result);
int ads_entlast(ads_name result);
int ads_entupd(const ads_name entity);
int ads_handent(const char* handle, ads_name result);
// Picks: the entity and the point picked.  The nested picks also answer
// the transformation of the entity into the drawing and the chain of its
// containers (ENTITY records, innermost first; the caller's).
int ads_entsel(const char* prompt, ads_name entity, ads_point point);
int ads_nentsel(const char* prompt, ads_name entity, ads_point point, ads_point transform[4],
                struct resbuf** containers);
int ads_nentselp(const char* prompt, ads_name entity, ads_point point, int pick, ads_matrix transform,
                 struct resbuf** containers);

// Extended data: the room left on an entity, and the size of a chain.
int ads_xdroom(const ads_name entity, std::int32_t* room);
int ads_xdsize(const struct resbuf* xdata, std::int32_t* size);

// Symbol tables: chains answered as by ads_entget.
struct resbuf* ads_tblnext(const char* table, int rewind);
struct resbuf* ads_tblsearch(const char* table, const char* symbol, int setnext);
int ads_tblobjname(const char* table, const char* symbol, ads_name result);
// A symbol name's validity (pipe: whether a vertical bar is allowed).
int ads_snvalid(const char* name, int pipe);
// A command's name in the other language: a string from acad_malloc.
int ads_getcname(const char* name, char** result);

// Dictionaries.
int ads_namedobjdict(ads_name result);
struct resbuf* ads_dictsearch(const ads_name dictionary, const char* key, int setnext);
struct resbuf* ads_dictnext(const ads_name dictionary, int rewind);
int ads_dictadd(const ads_name dictionary, const char* key, const ads_name object);
int ads_dictremove(const ads_name dictionary, const char* key);
int ads_dictrename(const ads_name dictionary, const char* old_key, const char* new_key);

// Selection sets: a scarce resource, each one given back with ads_ssfree.
// ads_ssget's first point is a point or, for the modes that take several,
// a chain of POINT records.  ads_ssadd with a null set makes a new set
// (with the entity, or empty); with a set it adds to that set.
int ads_ssget(const char* mode, const void* point1, const void* point2, const struct resbuf* filter,
              ads_name result);
int ads_ssadd(const ads_name entity, const ads_name set, ads_name result);
int ads_ssdel(const ads_name entity, const ads_name set);
int ads_ssfree(const ads_name set);
int ads_sslength(const ads_name set, std::int32_t* length);
// RTNORM when the entity is in the set.
int ads_ssmemb(const ads_name entity, const ads_name set);
int ads_ssname(const ads_name set, std::int32_t index, ads_name result);
// How the members were selected: a new chain, the caller's.
int ads_ssnamex(struct resbuf** result, const ads_name set, std::int32_t index);
// The gripped and the picked sets, each a new SELSET record or nullptr.
int ads_ssgetfirst(struct resbuf** gripped, struct resbuf** picked);
int ads_sssetfirst(const ads_name gripped, const ads_name picked);

// Views, the tablet and help.
int ads_setview(const struct resbuf* view, int viewport);
int ads_tablet(const struct resbuf* arguments, struct resbuf** result);
int ads_help(const char* file, const char* topic, int command);
int ads_setfunhelp(const char* function, const char* file, const char* topic, int command);


// ---- commands, system variables and geometry ------------------------------
//
// Command input: pairs of a result type and its value, ended by RT_NONE:
// RT_STR const char*, RT_SHORT int, RT_REAL double, RT_POINT and
// RT_3DPOINT const double*, RT_ENTITY and RT_SELSET const std::int32_t*
// (a name), RT_LB and RT_LE with no value.  RT_NONE alone sends an empty
// command list.  ads_cmd takes the same items as a chain of records.
int ads_command(int type, ...);
int ads_cmd(const struct resbuf* items);
// Calls the external function named by the chain's first record (a
// string); the rest of the chain is its arguments.  The result chain, if
// any, is the caller's to release.
int ads_invoke(const struct resbuf* call, struct resbuf** result);
// AutoLISP symbols the host keeps: *value gets a new chain (the caller's).
int ads_getsym(const char* name, struct resbuf** value);
int ads_putsym(const char* name, struct resbuf* value);
// Coordinate systems: from and to are a SHORT (0 world, 1 user, 2 display,
// 3 paper space display), an ENTITY (its object coordinate system) or a
// 3DPOINT (an extrusion direction); displacement non-zero moves a vector.
int ads_trans(const double* point, const struct resbuf* from, const struct resbuf* to, int displacement,
              double* result);
int ads_redraw(const ads_name entity, int mode);
int ads_grvecs(const struct resbuf* vectors, ads_matrix transform);
// Raw input: flags bit 0 tracks the cursor; *kind is the cursor type on
// entry and the kind of input answered on return.
int ads_grread(int flags, int* kind, struct resbuf* result);

// Units: mode and precision -1 take the drawing's settings.  Texts are
// written into a caller buffer of 512 bytes.
int ads_rtos(double value, int mode, int precision, char* text);
int ads_distof(const char* text, int mode, double* value);
int ads_angtos(double angle, int mode, int precision, char* text);
int ads_angtof(const char* text, int mode, double* value);
int ads_cvunit(double value, const char* from_unit, const char* to_unit, double* result);
// RTNORM when text matches the wild-card pattern, else RTERROR.
int ads_wcmatch(const char* text, const char* pattern);
int ads_osnap(const double* point, const char* modes, double* result);
double ads_distance(const double* from, const double* to);
double ads_angle(const double* from, const double* to);
void ads_polar(const double* point, double angle, double distance, double* result);
// on_segments non-zero: the intersection must lie on both segments.
int ads_inters(const double* from1, const double* to1, const double* from2, const double* to2, int on_segments,
               double* result);
// The corners of the box around the text entity the chain describes.
int ads_textbox(const struct resbuf* text, double* lower_left, double* upper_right);

// ---- user input -------------------------------------------------------------
//
// Prompts may be null (the host's default prompt).  A keyword typed where
// INITGET allowed it answers RTKWORD and the keyword is read with
// ads_getinput.  Texts are written into a caller buffer of 512 bytes.
int ads_initget(int bits, const char* keywords);
int ads_getint(const char* prompt, int* result);
int ads_getreal(const char* prompt, double* result);
// allow_spaces non-zero: the answer ends at the end of the line only.
int ads_getstring(int allow_spaces, const char* prompt, char* result);
int ads_getkword(const char* prompt, char* result);
int ads_getpoint(const double* base, const char* prompt, double* result);
int ads_getcorner(const double* base, const char* prompt, double* result);
int ads_getdist(const double* base, const char* prompt, double* result);
int ads_getangle(const double* base, const char* prompt, double* result);
int ads_getorient(const double* base, const char* prompt, double* result);
int ads_menucmd(const char* command);

// ---- dialog boxes -----------------------------------------------------------
//
// The host shows dialogs described in its dialog control language (DCL).
// A dialog and a tile are named by the host's handles: 32-bit words whose
// low bit is always 0 (the module keeps a handle with that bit set as one
// of its integers).  Texts are written into a caller buffer of len bytes
// (512 from the module), cut to fit and NUL-terminated.
typedef std::uint32_t ads_hdlg;
typedef std::uint32_t ads_htile;

// What the host hands a callback when the user acts on a tile: the dialog
// and the tile, the tile's value and client data (both texts the host
// keeps; either may be null), the reason (1 selected, 2 lost focus, 3
// dragged, 4 double-clicked) and, for an image button, the point picked.
// The packet and its texts are the host's and last while the callback runs.
struct ads_callback_packet {
  ads_hdlg dialog;
  ads_htile tile;
  const char* value;
  const char* client_data;
  int reason;
  int x;
  int y;
};
typedef void (*ads_callback_func)(ads_callback_packet* packet);

// A DCL file: *dcl_id gets its identifier.
int ads_load_dialog(const char* file, int* dcl_id);
int ads_unload_dialog(int dcl_id);
// A new dialog of the loaded file, at x, y (-1, -1: where the host puts
// it); default_callback runs for a tile that has no action of its own.
int ads_new_positioned_dialog(const char* name, int dcl_id, ads_callback_func default_callback, int x, int y,
                              ads_hdlg* dialog);
// Runs the dialog: the host calls the callbacks from inside this call
// until the dialog is done, terminated or the user closes it; *status gets
// the status passed to ads_done_positioned_dialog, -1 when
// ads_term_dialog ended it.  A callback may call either.  A tile with a
// callback of its own (ads_action_tile) gets that one; any other tile the
// default callback, also one whose DCL gives an action (its "action"
// attribute, which the module reads).
int ads_start_dialog(ads_hdlg dialog, int* status);
// Ends the dialog with the status; *x and *y get its last position.
int ads_done_positioned_dialog(ads_hdlg dialog, int status, int* x, int* y);
// Ends every open dialog at once.
int ads_term_dialog();
// The tile's own callback, run instead of the default one.
int ads_action_tile(ads_hdlg dialog, const char* key, ads_callback_func callback);
// mode: 0 enable, 1 disable, 2 focus, 3 select the edit text, 4 flip an
// image's highlight.
int ads_mode_tile(ads_hdlg dialog, const char* key, short mode);
int ads_get_attr(ads_hdlg dialog, const char* key, const char* attribute, char* value, int len);
int ads_get_attr_string(ads_htile tile, const char* attribute, char* value, int len);
int ads_get_tile(ads_hdlg dialog, const char* key, char* value, int len);
int ads_set_tile(ads_hdlg dialog, const char* key, const char* value);
// The host keeps its own copy of the text; a callback's packet carries it.
int ads_client_data_tile(ads_hdlg dialog, const char* key, const char* data);
// A list box's or popup list's items: operation 1 changes the item at
// index, 2 appends, 3 starts a new list; then items, then the end.
int ads_start_list(ads_hdlg dialog, const char* key, short operation, short index);
int ads_add_list(const char* item);
int ads_end_list();
// The tile's size in dialog units.
int ads_dimensions_tile(ads_hdlg dialog, const char* key, short* width, short* height);
// Drawing into an image tile: start, vectors, filled boxes and slides, end.
int ads_start_image(ads_hdlg dialog, const char* key);
int ads_vector_image(short x1, short y1, short x2, short y2, short colour);
int ads_fill_image(short x, short y, short width, short height, short colour);
int ads_slide_image(short x, short y, short width, short height, const char* slide);
int ads_end_image();

}  // extern "C"
#pragma GCC visibility pop
