// The grid and clean-up steps that every area import takes on its request.
#include "core/request.h"

#include "core/iface.h"

void request_centre_extents(import_request* rq, double dx, double dy) {
  rq->west = rq->center_x - rq->size_x * dx / 2;
  rq->east = rq->center_x + rq->size_x * dx / 2 - (rq->size_x % 2 == 0 ? dx : 0);
  rq->south = rq->center_y - rq->size_y * dy / 2;
  rq->north = rq->center_y + rq->size_y * dy / 2 - (rq->size_y % 2 == 0 ? dy : 0);
  rq->spacing_x = dx;
  rq->spacing_y = dy;
}

void request_clear_import(import_request* rq) {
  iFree(rq->image);
  rq->image = nullptr;
  rq->interpolation = 0;
  rq->image_output = 1;
  rq->extraction = 0;
  rq->base_name[0] = '\0';
  rq->extension[0] = '\0';
}
