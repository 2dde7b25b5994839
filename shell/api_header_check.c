/* Compiles the engine's public header as C11: it must stay usable from plain C. */
#include "api/quorvel.h"

static void listener(void* user, int event, int ok, const char* text, int index) {
  (void)user, (void)event, (void)ok, (void)text, (void)index;
}

qvl_listener qvl_api_header_check_listener(void) { return listener; }
