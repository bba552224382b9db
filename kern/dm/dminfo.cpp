// Memory statistics: the report of mem over every memory kind and page source.
#include "dm.h"
