// Default (console) bodies of the raster library's wrappers: forwarded to the
// front-end interface. Errors of the raster library are shown as notes.
#include "core/iface.h"

void rlib_error(const char* text) { iNote("%s", text ? text : ""); }
void rlib_note(const char* text) { iNote("%s", text ? text : ""); }
void rlib_fatal(const char* text) { iFatal("%s", text ? text : ""); }
void* rlib_alloc(size_t size) { return iAlloc(size); }
void* rlib_zalloc(size_t size) { return iAlloc(size); }
void rlib_free(void* block) { iFree(block); }

int rlib_ask(const char* button1, const char* button2, const char* button3, const char* text) {
  return iAsk(button1, button2, button3, "%s", text ? text : "");
}

int16_t rlib_startup_dir(void) { return iSetDir(&startup_dir); }
