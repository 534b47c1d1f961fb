#!/usr/bin/env bash
# Installs what the build, the tests and their independent oracles need,
# from Debian's packages. Run as root (or with sudo available). FLTK builds
# ostrandw; Xvfb, xauth and xdotool run its tests under a virtual display,
# openbox and x11-utils (xprop) those under a window manager.
# pydicom with GDCM decodes lossless JPEG independently of our decoder.
# bindfs (FUSE) mounts folders that show other modes and owners, exfat-fuse
# (with exfatprogs to make its images) a USB stick's file system, whose
# clock faketime's library stops, and acl's setfacl shares a folder by an
# ACL, for the output step's tests. ccache lets scripts/byte-check.sh build
# its second revision from the objects of the first.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
  cmake g++ make pkg-config ca-certificates \
  libtiff-dev libgeotiff-dev libpng-dev libjpeg-dev zlib1g-dev \
  libgtest-dev libgmock-dev googletest \
  gdal-bin python3-gdal proj-bin geographiclib-tools libtiff-tools geotiff-bin \
  pngcheck imagemagick netpbm shapelib ghostscript strace \
  libfltk1.3-dev fonts-dejavu-core xvfb xauth xdotool x11-utils \
  python3-pydicom python3-gdcm openbox bindfs \
  acl exfat-fuse exfatprogs faketime ccache
