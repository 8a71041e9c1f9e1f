// A core file that includes a folder above it.
#include "views/Chart.h"
