// An inline function that both layers of the fixture carry: nobody's.
#ifndef LAYER_CALLS_SHARED_H
#define LAYER_CALLS_SHARED_H

__attribute__((noinline)) inline int Shared(int x) { return x * 3 + 1; }

#endif
