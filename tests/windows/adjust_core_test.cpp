// The adjustment core's native tests compiled into the data source's own build (i686, SSE2
// single precision): the tables the DLL computes are the ones the native tests check.
#include "../native/adjust/tone_stages_test.cpp"
#include "../native/adjust/dither_test.cpp"
#include "../native/adjust/prescan_image_test.cpp"
#include "../native/adjust/thumbnail_test.cpp"
#include "../native/adjust/curve_edit_test.cpp"
#include "../native/adjust/levels_edit_test.cpp"
