// The heap of the emulated machine, as tests steer it.
#pragma once

// The next `successes` allocations succeed, every later one fails; -1 lets
// every allocation succeed again.
void heap_fail_after(int successes);

// Allocations made since the last machine reset.
int heap_allocation_count();
