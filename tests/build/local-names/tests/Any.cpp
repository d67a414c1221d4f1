// Holds an L-prefixed local and an upper-case loop counter, nothing else.
void Any() { auto LName = 1; for (int I = 0; I < LName; ++I) {} }
