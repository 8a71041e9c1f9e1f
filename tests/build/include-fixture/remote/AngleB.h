#pragma once
#include <remote/AngleA.h>
