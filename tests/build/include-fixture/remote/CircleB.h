#pragma once
#include "CircleA.h"
