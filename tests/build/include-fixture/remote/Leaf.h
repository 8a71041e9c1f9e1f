#pragma once
// A header outside the circle.
#include <cstdint>
