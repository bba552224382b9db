// The built-in commands, each a coroutine that asks for its input (the
// engine's catalogue lists them by name).
#pragma once
#include "host/commands/engine.h"

namespace fesk::cmd {

// Drawing (draw.cpp, text.cpp).
Task line_command();
Task pline_command();
Task circle_command();
Task arc_command();
Task point_command();
Task text_command();
Task insert_command();
// Changing (modify.cpp, explode.cpp, offset.cpp).
Task erase_command();
Task move_command();
Task copy_command();
Task rotate_command();
Task scale_command();
Task mirror_command();
Task offset_command();
Task explode_command();
// Layers (layer.cpp).
Task layer_command();
// The session (session.cpp).
Task undo_command();
Task u_command();
Task save_command();
Task saveas_command();
Task quit_command();
Task zoom_command();
Task nothing_command();

}  // namespace fesk::cmd
