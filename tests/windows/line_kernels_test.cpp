// The line kernels' match tests built by the i686 compiler and run under Wine: the code that
// ships, every kernel against the reference on every instruction-set path this machine has.
#include "../native/pipeline/line_kernels_test.cpp"
