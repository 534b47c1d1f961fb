#!/usr/bin/python3
"""Decodes a standard lossless JPEG stream with an independent decoder
(GDCM, through pydicom), for the CDTED decoder tests.

usage: ljpeg_reference.py IN.jpg OUT.raw

Wraps the stream as the pixel data of a DICOM image (JPEG lossless,
process 14) and writes its samples as little-endian unsigned 16-bit
values, row by row. Exit status 0 when OUT was written, 3 when pydicom or
GDCM is missing, 1 when decoding failed.
"""
import sys

try:
    import numpy
    import pydicom
    from pydicom.dataset import Dataset, FileMetaDataset
    from pydicom.encaps import encapsulate
    from pydicom.uid import JPEGLossless, ExplicitVRLittleEndian, generate_uid
    import gdcm  # noqa: F401  (the decoder pydicom hands the stream to)
except ImportError as e:
    sys.stderr.write('missing: %s\n' % e)
    sys.exit(3)


def main():
    data = open(sys.argv[1], 'rb').read()
    # Rows and columns from the SOF3 segment.
    at = data.index(b'\xff\xc3')
    rows = (data[at + 5] << 8) | data[at + 6]
    cols = (data[at + 7] << 8) | data[at + 8]
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = JPEGLossless
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.SOPClassUID = meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.Rows = rows
    ds.Columns = cols
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.BitsAllocated = 16
    ds.BitsStored = 16
    ds.HighBit = 15
    ds.PixelRepresentation = 0
    ds.PixelData = encapsulate([data])
    ds['PixelData'].is_undefined_length = True
    pydicom.config.pixel_data_handlers = [pydicom.pixel_data_handlers.gdcm_handler]
    try:
        samples = ds.pixel_array
    except Exception as e:
        sys.stderr.write('decode failed: %s\n' % e)
        sys.exit(1)
    open(sys.argv[2], 'wb').write(numpy.asarray(samples, dtype='<u2').tobytes())


main()
