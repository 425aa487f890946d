// The scan job's phase rule and its assertion built by the i686 compiler: in the checked build
// a forbidden change stops the program, in the shipped build it is made unchecked.
#include "../native/device/scan_job_test.cpp"
