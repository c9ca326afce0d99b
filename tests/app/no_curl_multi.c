/* Preloaded into launcher-bridge by the start-up test: libcurl's multi interface cannot be
 * created, as when the machine is out of memory. */
#include <stddef.h>

void* curl_multi_init(void) { return NULL; }
