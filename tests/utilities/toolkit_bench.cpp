// The toolkit's test bench, built into this test program too: the utilities are screens of
// the toolkit and are driven the same way.
#include "ui/toolkit_harness.cpp"
