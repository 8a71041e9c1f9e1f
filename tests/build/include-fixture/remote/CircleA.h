#pragma once
// Two headers that include each other.
#include "remote/CircleB.h"
#include "remote/Leaf.h"
