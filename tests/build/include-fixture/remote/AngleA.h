#pragma once
// Two headers that include each other in the angle-bracket form.
#include <remote/AngleB.h>
