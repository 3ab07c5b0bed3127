// A lower layer calling a function that only the higher layer carries, as
// an inline function's out-of-line copy.
int HighInline(int x);

int LowUsesHighInline(int x) { return HighInline(x) - 1; }
