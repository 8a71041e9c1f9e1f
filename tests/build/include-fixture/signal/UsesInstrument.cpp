// A core file that includes a higher core folder its library links.
#include "instrument/Unit.h"
