// The rotation match tests built by the i686 compiler and run under Wine: the code that ships,
// on every instruction-set path this machine has.
#include "../native/pipeline/rotate_test.cpp"
