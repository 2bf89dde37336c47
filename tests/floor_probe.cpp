// A file of one floor that includes a header of another (FLOOR_PROBE_HEADER): the build
// compiles it where that header is on the floor's own or a lower floor, and cannot find it
// where it is above.
#include FLOOR_PROBE_HEADER
