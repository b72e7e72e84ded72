// The whole emulated machine, for tests: back to power-on between cases.
#pragma once

// Graphics closed, no driver registered, mouse driver as at boot, input and
// keyboard empty, heap failures off, the driver's service record cleared.
void machine_reset();
