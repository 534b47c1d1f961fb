// Rendering parameters: the render_info record that carries the hill-shading
// and palette choices of an elevation rendering.
#include <cstring>

#include "core/iface.h"
#include "core/raster.h"

int render_info_construct(FILE* /*stream*/, render_info** handle) {
  if (handle == nullptr) return ST_NO_MEMORY;
  render_info* info = static_cast<render_info*>(rlib_zalloc(sizeof(render_info)));
  if (info == nullptr) return ST_NO_MEMORY;
  std::memset(info, 0, sizeof *info);
  info->magic = RENDER_INFO_MAGIC;
  *handle = info;
  return 0;
}

int render_info_destruct(FILE* /*stream*/, int16_t free_record, render_info** handle) {
  if (handle == nullptr || *handle == nullptr) rlib_fatal("render_info_destruct called with NULL");
  if (free_record) {
    rlib_free(*handle);
    *handle = nullptr;
  }
  return 0;
}
