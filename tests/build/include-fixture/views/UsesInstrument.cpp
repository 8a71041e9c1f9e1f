// A widgets-side file that includes a folder its library does not link.
#include "signal/Sound.h"
#include "instrument/Unit.h"
