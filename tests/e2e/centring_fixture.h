// The program's fixture has moved into the kit (tests/helpers/program_test.h).
#pragma once

#include "tests/helpers/program_test.h"
