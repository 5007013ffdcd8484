// A library file that loads but has no calculation entry.
extern "C" __attribute__((visibility("default"))) int some_other_function() { return 1; }
