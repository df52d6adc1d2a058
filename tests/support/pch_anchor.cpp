// The one source of the targets that compile the test programs' shared headers: a target needs
// a source of its own for its precompiled header to be built.
