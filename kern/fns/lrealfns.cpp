// placeholder
#include "lreal.h"
