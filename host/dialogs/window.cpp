// The window driver: dialogs on the display.  Not built yet: fesk has no
// display to show dialogs on, and a dialog run without a script says so.
#include "host/dialogs/driver.h"

namespace fesk::dialogs {

std::unique_ptr<Driver> make_window_driver() { return nullptr; }

}  // namespace fesk::dialogs
