// The angle-bracket form of a folder the library does not link.
#include <signal/Sound.h>
#include <instrument/Unit.h>
