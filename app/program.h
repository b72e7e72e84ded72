// The program's entry point and the fixed order in which it comes up and
// goes down.
#pragma once

int program_entry(int argc, char** argv);
