// A lower layer reading a variable of the layer above it.
extern int g_high_counter;

int LowReadsHigh() { return g_high_counter; }
