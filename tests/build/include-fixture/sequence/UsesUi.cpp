// A core file that reaches its widgets folder by a relative path.
#include "ui/SeqPage.h"
