// A lower layer calling a function of the layer above it.
int HighValue(int x);

int LowUsesHigh(int x) { return HighValue(x) + 1; }
