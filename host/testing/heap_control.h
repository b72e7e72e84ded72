// The heap of the emulated machine, as tests steer it.
#pragma once

// The next `successes` allocations succeed, every later one fails; -1 lets
// every allocation succeed again.
void heap_fail_after(int successes);

// Allocations made since the last machine reset.
int heap_allocation_count();

// Blocks given out and not given back.
int heap_blocks_in_use();

// Gives back every block the heap has given out (the program's records
// that live to its end, such as a dialog's), between test cases.
void heap_give_back_everything();
