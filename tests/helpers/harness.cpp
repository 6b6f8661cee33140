// The whole kit as one translation unit, for a build that names this file
// alone (tests/https until it joins qv_add_e2e_suite). The kit's own build
// compiles the files one by one and never this one.
#include "tests/helpers/files.cpp"
#include "tests/helpers/wait.cpp"
#include "tests/helpers/program.cpp"
#include "tests/helpers/log_reader.cpp"
#include "tests/helpers/input.cpp"
#include "tests/helpers/target_window.cpp"
#include "tests/helpers/boxes.cpp"
