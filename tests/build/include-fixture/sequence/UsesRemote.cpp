// A core file that includes a core folder of the same rank.
#include "remote/Parser.h"
