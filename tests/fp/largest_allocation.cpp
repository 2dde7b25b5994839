// The operator new of this test program, which keeps the largest request.
#include "largest_allocation.h"

#include "support/allocation_watch.h"
