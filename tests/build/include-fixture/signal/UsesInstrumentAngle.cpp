// The angle-bracket form of a higher core folder is held to the same rule.
#include <vector>
#include <instrument/Unit.h>
